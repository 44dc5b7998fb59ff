#pragma once
// The method command family of elx (methods and their named peaks), and the known amounts of a
// calibration standard, which live on the method peaks of its document.
#include <optional>
#include <string>
#include <vector>

namespace elx {

class TAcqData;
class TCommands;
class TVXObj;

// method new OUT.VXM [--from DOC.VXF] [--window MIN]: a method with the default parameters of
// a new document, or a document's method with one method peak per found peak.
// method peak FILE.VXM NAME [--time MIN] [--window MIN] [--istd|--no-istd] [--line NAME]
// [--amount-unit U]: adds a named peak or changes it.
void AddMethodCommands(TCommands& commands);

// The method peak of a peak table by its name (as held in the record); null when none.
TVXObj* FindMethodPeak(TVXObj& peaks, const std::string& name);

// The names of a peak table's peaks, joined by ", " for messages ("none" for none).
std::string MethodPeakNames(TVXObj& peaks);

// Takes the method of `methodFile` into the document as `import --method` does, and keeps the
// amounts the document's own method peaks knew (a standard's known amounts) on the new method's
// peaks of the same names. False (the operator told) when the file holds no method. `lost`
// gets the names with a known amount that the new method has no peak for.
bool TakeMethodKeepingAmounts(TAcqData& doc, const std::string& methodFile, std::vector<std::string>& lost);

// An amount as given on the command line ("2.5", "2,5"): a finite number from 0 up to what a
// single-precision field holds; nullopt when it is not one.
std::optional<float> AmountValue(const std::string& text);

}  // namespace elx
