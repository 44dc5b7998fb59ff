/*
 * The method command runs in three steps: it parses its arguments into one shared TMethodArgs,
 * checks that the options fit the chosen action, then runs MethodNew or MethodPeak. MethodNew
 * writes either a bare method with its default tables, or a document's method whose peak table is
 * rebuilt from the document's found peaks, integrating first when there are none. MethodPeak loads
 * a method file, finds or adds one named peak, and sets only the fields that were given. The
 * exported helpers find method peaks by name, list their names, take in a new method while keeping
 * known amounts, and parse amounts. All numbers go through Number, which accepts "." or "," as the
 * decimal separator.
 */
#include "tools/elx/Method.h"

#include <CLI/CLI.hpp>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "chromatogram/Spectrum.h"
#include "core/VXObjFields.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/Integrate.h"

namespace elx {

namespace {

// A child that is null or of another record type is not a peak; every table loop below skips it.
bool IsPeakRecord(const TVXObj* r) { return r && r->RecID() == VXPRID; }

// A number as typed: "." or "," as decimal separator, nothing else around it.
std::optional<double> Number(std::string text) {
  // Commas become dots before parsing, so "2,5" and "2.5" both give 2.5, and "1,000" gives 1.0,
  // not a thousand.
  for (char& c : text)
    if (c == ',') c = '.';
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // ptr != end refuses trailing text such as "2.5 " or "2.5min". The isfinite test refuses "inf"
  // and "nan", which from_chars parses.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A time in minutes given for `option` as the seconds the single-precision time field `field`
// holds; refused naming both when it is no time the field can hold.
float MinutesOption(const std::string& option, const std::string& field, const std::string& text, bool zeroAllowed) {
  const std::optional<double> v = Number(text);
  // Negatives are refused, and zero is refused unless zeroAllowed: --time may be 0, --window may
  // not. The limit is seconds above FLT_MAX, about 5.67e36 minutes. For example, "1,5" gives 90.0f
  // seconds.
  if (!v || *v < 0 || (*v == 0 && !zeroAllowed) || *v * 60 > FLT_MAX)
    throw std::runtime_error(option + " " + text + ": not a time in minutes that the peak's field " + field +
                             " can hold (" + (zeroAllowed ? "0" : "more than 0") + " up to 5.6e36)");
  return float(*v * 60);
}

// Empty strings mean "not given", except for AmountUnit, where nullopt means not given and an
// empty string clears the unit. IstdGiven tells --no-istd apart from neither flag.
struct TMethodArgs {
  std::string Action;  // new or peak
  std::string File, From, Name, Time, Window, Line;
  std::optional<std::string> AmountUnit;  // given (an empty one clears it)
  bool IstdGiven = false, Istd = false;
};

// The options of one action that were given to the other are refused in the command's words.
void CheckActionOptions(const TMethodArgs& a, CLI::App& app) {
  const bool isNew = a.Action == "new";
  const char* const other[] = {"--time", "--istd", "--no-istd", "--line", "--amount-unit"};
  // Only the first conflict is reported. The else-if chain stops at it.
  if (isNew) {
    if (!a.Name.empty()) throw TUsageError("method new: unexpected argument " + a.Name);
    for (const char* name : other)
      if (app.count(name)) throw TUsageError(std::string("method new: ") + name + " is an option of method peak");
    if (a.From.empty() && app.count("--window")) throw TUsageError("method new: --window goes with --from");
  } else if (app.count("--from")) {
    throw TUsageError("method peak: --from is an option of method new");
  } else if (app.count("--istd") && app.count("--no-istd")) {
    throw TUsageError("method peak: --istd or --no-istd, not both");
  }
}

// A text for the peak's short-string field `field` as the record holds it, refused (as `what`)
// when the field cannot hold it.
std::string PeakFieldText(const std::string& what, const std::string& field, const std::string& value) {
  const std::string text = ConsoleTextToRecord(value);
  int max = 0;
  // The limit is the MaxLen of the VXPRFields descriptor with this name, measured on the record
  // form of the text. If no descriptor matches, max stays 0, so any non-empty text is refused and
  // an empty one passes.
  for (const TVXFldDesc& f : VXPRFields)
    if (std::string_view(f.FieldName) == field) max = f.MaxLen;
  if (int(text.size()) > max)
    throw std::runtime_error(what + " \"" + value + "\" is longer than the " + std::to_string(max) +
                             " characters the field " + field + " holds");
  return text;
}

std::string PeakNameText(const std::string& name) {
  // The empty test runs on the record form, so a name that converts to nothing counts as no name.
  if (ConsoleTextToRecord(name).empty()) throw std::runtime_error("a peak needs a name");
  return PeakFieldText("peak name", "PeakName", name);
}

int MethodNew(const TMethodArgs& a) {
  if (a.File.empty()) throw TUsageError("method new: the method file to write is needed");
  // Without --from, the result is a fresh root holding one method record with its three tables,
  // its file name set to the output path.
  if (a.From.empty()) {
    // A method record with its defaults and the tables a document's method holds.
    TVXFObj root;
    TVXObj* method = root.Add(VXMID);
    for (TRecID table : {VXBID, VXMFID, VXPID}) method->Add(table);
    Set(*method, TVXMObj::MethodFileName, a.File);
    root.SaveToFile(a.File);
    return 0;
  }
  std::optional<float> window;
  // The window is parsed before the document is opened, so a bad value fails before any reading.
  if (!a.Window.empty()) window = MinutesOption("--window", "Window", a.Window, false);
  // Read-only: the document is not changed; its method, with the new peak table, is saved as
  // the method file.
  TAcqData doc(a.From, TDataFile::dmReadOnly);
  TVXObj& found = doc.Peaks();
  bool any = false;
  // The document is integrated only when its peak list has no peak record at all. Only a line
  // fault stops the command. A quantitation error does not, because no amounts are taken from
  // here.
  for (int i = 0; i < found.Count() && !any; ++i) any = IsPeakRecord(found.Child(i));
  if (!any) {
    TSpectrum spectrum(&doc);
    const TIntegration r = IntegrateDocument(doc, spectrum);
    if (!r.DataError.empty()) throw std::runtime_error(r.DataError);
  }
  TVXObj& table = doc.MethodPeaks();
  // Deleting runs backwards so that removals do not shift children still to be visited. Non-peak
  // children of the table stay.
  for (int i = table.Count() - 1; i >= 0; --i)
    if (IsPeakRecord(table.Child(i))) table.DeleteChild(i);
  int n = 0;
  for (int i = 0; i < found.Count(); ++i) {
    TVXObj* p = found.Child(i);
    // Found peaks whose DataName is "*" get no method peak and do not count toward n.
    if (!IsPeakRecord(p) || Get(*p, TVXPRObj::DataName) == "*") continue;
    ++n;
    TVXObj* m = table.Add(VXPRID);
    const std::string name = Get(*p, TVXPRObj::PeakName);
    // n counts every peak taken, named or not. If the first taken peak is named "A" and the second
    // is unnamed, the second becomes "P2".
    Set(*m, TVXPRObj::PeakName, name.empty() ? "P" + std::to_string(n) : name);
    Set(*m, TVXPRObj::X, Get(*p, TVXPRObj::X));
    // The peak's own base width, unless a window is given: a later run names a peak whose apex
    // lies within half of it.
    const float width = Get(*p, TVXPRObj::X2) - Get(*p, TVXPRObj::X1);
    // When no window is given and the base width is not positive, Window keeps the new record's
    // default.
    if (window)
      Set(*m, TVXPRObj::Window, *window);
    else if (width > 0)
      Set(*m, TVXPRObj::Window, width);
    Set(*m, TVXPRObj::DataName, Get(*p, TVXPRObj::DataName));
    Set(*m, TVXPRObj::InternalStandard, Get(*p, TVXPRObj::InternalStandard));
    Set(*m, TVXPRObj::UsrPeakCoef, Get(*p, TVXPRObj::UsrPeakCoef));
    Set(*m, TVXPRObj::AmountUnit, Get(*p, TVXPRObj::AmountUnit));
  }
  if (n == 0) throw std::runtime_error(a.From + ": no peak found, no method written");
  // The document was opened read-only. Only its method, carrying the rebuilt peak table, is
  // written to the output file.
  doc.SaveMethod(a.File);
  return 0;
}

int MethodPeak(const TMethodArgs& a) {
  // Every option is parsed and checked before the file is loaded, so a refused value leaves the
  // file as it was.
  if (a.File.empty() || a.Name.empty()) throw TUsageError("method peak: a method file and a peak name are needed");
  const std::string name = PeakNameText(a.Name);
  std::optional<float> time, window;
  std::optional<std::string> unit;
  if (a.AmountUnit) unit = PeakFieldText("amount unit", "AmountUnit", *a.AmountUnit);
  if (!a.Time.empty()) time = MinutesOption("--time", "X", a.Time, true);
  if (!a.Window.empty()) window = MinutesOption("--window", "Window", a.Window, false);
  TVXFObj root;
  root.LoadFromFile(a.File);
  TVXObj* method = nullptr;
  if (!root.FindDescendant(VXMID, 1, method)) throw std::runtime_error(a.File + ": no method in the file");
  // A method without a peak table gets one.
  TVXObj& table = *method->FindOrAddChild(VXPID);
  TVXObj* peak = FindMethodPeak(table, name);
  // An existing peak can change without --time, but a new one cannot be placed without it.
  if (!peak && !time)
    throw std::runtime_error(a.File + ": the method has no peak " + a.Name +
                             "; a new peak needs its time (--time MIN)");
  // At most one internal standard: --istd is refused while another peak holds it. The check runs
  // before anything is added, so a refusal saves nothing.
  if (a.IstdGiven && a.Istd)
    for (int i = 0; i < table.Count(); ++i) {
      TVXObj* other = table.Child(i);
      if (IsPeakRecord(other) && other != peak && Get(*other, TVXPRObj::InternalStandard))
        throw std::runtime_error(a.File + ": " + RecordTextToConsole(Get(*other, TVXPRObj::PeakName)) +
                                 " is the internal standard already (method peak FILE NAME --no-istd)");
    }
  if (!peak) {
    peak = table.Add(VXPRID);
    Set(*peak, TVXPRObj::PeakName, name);
  }
  if (time) Set(*peak, TVXPRObj::X, *time);
  if (window) Set(*peak, TVXPRObj::Window, *window);
  // --no-istd clears the flag; with neither flag it keeps its value.
  if (a.IstdGiven) Set(*peak, TVXPRObj::InternalStandard, a.Istd);
  if (!a.Line.empty()) Set(*peak, TVXPRObj::DataName, ConsoleTextToRecord(a.Line));
  if (unit) Set(*peak, TVXPRObj::AmountUnit, *unit);
  root.SaveToFile(a.File);
  return 0;
}

}  // namespace

// Names compare exactly in record form. With duplicate names, the first peak in table order is
// returned.
TVXObj* FindMethodPeak(TVXObj& peaks, const std::string& name) {
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (IsPeakRecord(p) && Get(*p, TVXPRObj::PeakName) == name) return p;
  }
  return nullptr;
}

std::string MethodPeakNames(TVXObj& peaks) {
  std::string names;
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    // Unnamed peaks are left out of the list.
    if (!IsPeakRecord(p) || Get(*p, TVXPRObj::PeakName).empty()) continue;
    names += (names.empty() ? "" : ", ") + RecordTextToConsole(Get(*p, TVXPRObj::PeakName));
  }
  return names.empty() ? "none" : names;
}

bool TakeMethodKeepingAmounts(TAcqData& doc, const std::string& methodFile, std::vector<std::string>& lost) {
  std::vector<std::pair<std::string, float>> known;
  TVXObj& own = doc.MethodPeaks();
  // Amounts are gathered by name before LoadMethod replaces the method peaks. Peaks with a zero
  // amount or no name are not kept.
  for (int i = 0; i < own.Count(); ++i) {
    TVXObj* p = own.Child(i);
    if (IsPeakRecord(p) && Get(*p, TVXPRObj::Amount) != 0 && !Get(*p, TVXPRObj::PeakName).empty())
      known.emplace_back(Get(*p, TVXPRObj::PeakName), Get(*p, TVXPRObj::Amount));
  }
  // On failure, lost is untouched and the gathered amounts are dropped.
  if (!doc.LoadMethod(methodFile)) return false;
  for (const auto& [name, amount] : known) {
    // A kept name goes to the first new peak of that name. If the old method had duplicate names,
    // the last one's amount ends up there.
    if (TVXObj* p = FindMethodPeak(doc.MethodPeaks(), name))
      Set(*p, TVXPRObj::Amount, amount);
    else
      lost.push_back(RecordTextToConsole(name));
  }
  return true;
}

std::optional<float> AmountValue(const std::string& text) {
  const std::optional<double> v = Number(text);
  // Zero is accepted. A positive value below FLT_MIN, such as "1e-40", is refused, as is one above
  // FLT_MAX.
  if (!v || *v < 0 || *v > FLT_MAX || (*v > 0 && *v < FLT_MIN)) return std::nullopt;
  return float(*v);
}

void AddMethodCommands(TCommands& commands) {
  auto a = std::make_shared<TMethodArgs>();
  // The run lambda needs the CLI::App to count options, but the App exists only once Add returns,
  // so the pointer is filled in right after.
  auto app = std::make_shared<CLI::App*>();
  CLI::App& m = commands.Add(
      "method", "write a method file (new), or add or change a named peak of one (peak)",
      [a, app](TCommandRun&) {
        CheckActionOptions(*a, **app);
        // IsMember limits Action to new or peak, so anything other than new is peak.
        return a->Action == "new" ? MethodNew(*a) : MethodPeak(*a);
      },
      "wrong number of arguments");
  *app = &m;
  m.add_option("ACTION", a->Action, "new: write a method file; peak: add or change a named peak of one")
      ->required()
      ->transform(CLI::IsMember({"new", "peak"}).description(""))
      ->type_name("new|peak");
  m.add_option("FILE", a->File, "the method file (.VXM): written by new, changed by peak")->required();
  m.add_option("NAME", a->Name, "peak: the peak's name (a new peak is added, an existing one changed)");
  m.add_option("--from", a->From,
               "new: take the method of this document, with a method peak (P1, P2, ... unless named) at\n"
               "each of its peaks (found with its method when it has none)")
      ->type_name("DOC.VXF");
  m.add_option("--window", a->Window,
               "width in minutes of the window in which a found peak takes the name (its apex within half\n"
               "of it); peak: a new peak's default 10 s; new --from: default the peak's base width")
      ->type_name("MIN");
  m.add_option("--time", a->Time, "peak: retention time in minutes (needed for a new peak)")->type_name("MIN");
  // The flags only record what was given. Giving both is refused later in CheckActionOptions.
  m.add_flag_callback(
      "--istd", [a] { a->IstdGiven = a->Istd = true; }, "peak: the peak is the internal standard");
  m.add_flag_callback(
      "--no-istd",
      [a] {
        a->IstdGiven = true;
        a->Istd = false;
      },
      "peak: the peak is not the internal standard");
  m.add_option("--line", a->Line, "peak: the data line the peak is on (default: the method's default line)")
      ->type_name("NAME");
  // A function option is used so that an explicit "" sets AmountUnit to an empty string rather
  // than leaving it unset.
  m.add_option_function<std::string>(
       "--amount-unit", [a](const std::string& unit) { a->AmountUnit = unit; },
               "peak: the unit of the peak's amounts (\"mg/mL\"), shown with them and taken into a\n"
               "calibration composed from standards integrated with the method; \"\" clears it")
      ->type_name("U");
}

}  // namespace elx
