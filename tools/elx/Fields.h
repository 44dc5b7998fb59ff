#pragma once
// The field commands of elx: get and set, through the display texts of the record window.
#include <string>
#include <string_view>
#include <vector>

namespace elx {

class TCommands;
class TVXObj;
class TVXObjField;

// get FILE PATH[.FIELD]: the field's display text, or every field of the record at PATH as
// "Name<TAB>display text" lines.
// set FILE PATH.FIELD=VALUE...: the fields set from display texts; the file is saved only when
// every assignment was taken.
void AddFieldCommands(TCommands& commands);

// ---- the parts of a field address, for the commands and their tests

// Positions of the '.' that separate the elements of a record path (those outside double
// quotes) in the first `end` characters of `text`.
std::vector<size_t> PathDots(std::string_view text, size_t end = std::string_view::npos);

// A field of a record, named by "PATH.FIELD" where PATH is a record path of the framework
// ("/VXA:Sample1.VXAD:Line1") resolved from the root of the file.
struct TFieldAddress {
  std::string Path, Field;
};

// The address read as PATH.FIELD with the split at the last separating '.'; false when there
// is none or what follows it cannot be a field name.
bool SplitFieldAddress(std::string_view text, TFieldAddress& out);

// Why the command line may not set the field, or "" when it may: as in the record window, a
// read-only record, in user mode a field not marked editable, a read-only field (except those
// the window fills through a dialog: file and folder names, colours, sets, which are typed
// here), calculated and action fields.
std::string SetRefusal(TVXObj& record, TVXObjField& field, bool userMode);

}  // namespace elx
