#pragma once
// The report command of elx.
namespace elx {

class TCommands;

// report FILE --pdf OUT.pdf [--layout FILE.dfm] [--method FILE.VXM]: the chromatogram report of
// a document, with its peaks integrated as "integrate" does, written as a PDF file.
void AddReportCommands(TCommands& commands);

}  // namespace elx
