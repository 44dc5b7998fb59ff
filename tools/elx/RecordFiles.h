#pragma once
// The record file commands of elx: dump, convert, new.
namespace elx {

class TCommands;

// dump FILE: the text form of a record file on standard output.
// convert IN OUT: IN loaded and saved as OUT (text form when OUT ends in ".ASC").
// new FILE TAG...: a file of new records of the given tags, with their defaults.
void AddRecordFileCommands(TCommands& commands);

}  // namespace elx
