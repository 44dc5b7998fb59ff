#include "tools/elx/Fields.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "tools/elx/Command.h"
#include "chromatogram/AcqData.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/Method.h"

namespace elx {

std::vector<size_t> PathDots(std::string_view text, size_t end) {
  std::vector<size_t> dots;
  bool quoted = false;
  for (size_t i = 0; i < text.size() && i < end; ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (text[i] == '.' && !quoted)
      dots.push_back(i);
  }
  return dots;
}

namespace {

// Field names are identifiers: a path element always holds a ':', '=' or quote, or is a name.
bool IsFieldName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

bool SplitFieldAddress(std::string_view text, TFieldAddress& out) {
  const std::vector<size_t> dots = PathDots(text);
  if (dots.empty()) return false;
  const std::string_view field = text.substr(dots.back() + 1);
  if (!IsFieldName(field)) return false;
  out = {std::string(text.substr(0, dots.back())), std::string(field)};
  return true;
}

std::string SetRefusal(TVXObj& record, TVXObjField& field, bool userMode) {
  const TVXObjFldDesc& d = field.Descriptor();
  if (d.HasOption(foCalculated) || dynamic_cast<TVXObjCalcField*>(&field)) return "is calculated";
  if (d.HasOption(foAction) || d.Type() == TVXFieldType::Method) return "is an action, not a value";
  if (record.HasFlags(rfReadOnly)) return "is in a read-only record";
  if (userMode && !d.HasOption(foEdit)) return "is read-only";
  const bool byDialog = d.HasOption(foFile) || d.HasOption(foFolder) || d.HasOption(foColor) || d.IsSet();
  if (d.HasOption(foReadOnly) && !byDialog) return "is read-only";
  return {};
}

namespace {

struct TFieldArgs {
  std::string File;
  std::string Address;
  std::vector<std::string> Assignments;
};

// A record of the file by its path; null when none answers to it.
TVXObj* FindRecord(TVXFObj& root, const std::string& path) { return root.FindObj(path); }

// A field found at an address, or why there is none.
struct TFound {
  TVXObj* Record = nullptr;
  TVXObjField* Field = nullptr;
  std::string Error;
};

TFound FindField(TVXFObj& root, const TFieldAddress& a) {
  TFound r;
  r.Record = FindRecord(root, a.Path);
  if (!r.Record) {
    r.Error = "no record " + a.Path;
  } else if (!r.Record->FindField(a.Field, r.Field)) {
    r.Error = "no field " + a.Field + " in " + r.Record->TagText() + " " + a.Path;
    r.Field = nullptr;
  }
  return r;
}

// Line breaks and tabs of a value written in one line of a listing.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Every field of a record that holds a value, with its display text in the console's UTF-8.
std::vector<std::pair<std::string, std::string>> RecordFields(TVXObj& rec) {
  std::vector<std::pair<std::string, std::string>> out;
  TVXObjFields& fields = rec.Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    TVXObjField& f = fields.Field(i);
    if (f.Descriptor().Type() == TVXFieldType::Method) continue;  // an action holds no value
    std::string text;
    try {
      text = f.GetText();
    } catch (const std::exception&) {
      // A calculated field whose source is not open shows nothing, as in the window.
    }
    out.emplace_back(f.Name(), RecordTextToConsole(text));
  }
  return out;
}

void ListFields(TVXObj& rec, std::ostream& out) {
  for (const auto& [name, text] : RecordFields(rec)) out << name << '\t' << OneLine(text) << '\n';
}

struct TGetArgs : TFieldArgs {
  bool Json = false;
};

// One JSON document: the file, the path and the field's text, or every field of the record.
void WriteJson(std::ostream& out, const TGetArgs& a, const std::string& path, const std::string& field,
               const std::string& value, TVXObj* record) {
  nlohmann::ordered_json j;
  j["file"] = a.File;
  j["path"] = path;
  if (record) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [name, text] : RecordFields(*record)) fields[name] = text;
    j["fields"] = std::move(fields);
  } else {
    j["field"] = field;
    j["value"] = value;
  }
  out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int GetCommand(const TGetArgs& a, TCommandRun& run) {
  if (a.File.empty() || a.Address.empty()) throw TUsageError("get: a file and a record path are needed");
  TVXFObj root;
  root.LoadFromFile(a.File);
  TFieldAddress address;
  std::string fieldError;
  if (SplitFieldAddress(a.Address, address)) {
    TFound found = FindField(root, address);
    if (found.Field) {
      const std::string text = RecordTextToConsole(found.Field->GetText());
      if (a.Json)
        WriteJson(run.Out, a, address.Path, address.Field, text, nullptr);
      else
        run.Out << text << '\n';
      return 0;
    }
    fieldError = found.Error;
  }
  // Not a field: the whole address names a record.
  TVXObj* rec = FindRecord(root, a.Address);
  if (!rec) throw std::runtime_error(fieldError.empty() ? "no record " + a.Address : fieldError);
  if (a.Json)
    WriteJson(run.Out, a, a.Address, {}, {}, rec);
  else
    ListFields(*rec, run.Out);
  return 0;
}

// One assignment PATH.FIELD=VALUE: the field and the value. The '=' that ends the address is
// the first one after a field name that the path before it makes a field of a record (a path
// element may hold '=' itself, "VXA:SampleName=S1"; the value may hold anything).
struct TAssignment {
  std::string Target;
  TFound Found;
  std::string Value;
};

TAssignment ParseAssignment(TVXFObj& root, const std::string& text) {
  TAssignment first;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] != '=' || quoted) continue;
    TFieldAddress address;
    if (!SplitFieldAddress(std::string_view(text).substr(0, i), address)) continue;
    TAssignment a{text.substr(0, i), FindField(root, address), text.substr(i + 1)};
    if (a.Found.Field) return a;
    if (!any) first = std::move(a);
    any = true;
  }
  if (!any) throw TUsageError("set: " + text + " is not PATH.FIELD=VALUE");
  throw std::runtime_error(first.Found.Error);
}

// What set does to a chromatogram document besides its fields: the method it takes, the mark
// of a calibration standard and the standard's known amounts.
struct TStandardArgs {
  std::string Method;
  bool Standard = false;
  std::vector<std::string> Amounts;  // NAME=VALUE
  bool Any() const { return Standard || !Method.empty() || !Amounts.empty(); }
};

// The known amounts given, checked before the file is read.
std::vector<std::pair<std::string, float>> KnownAmounts(const std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, float>> amounts;
  for (const std::string& text : texts) {
    const size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) throw TUsageError("set: --amount " + text + " is not NAME=VALUE");
    const std::string value = text.substr(eq + 1);
    const std::optional<float> v = AmountValue(value);
    if (!v)
      throw std::runtime_error("--amount " + text + ": the field Amount holds a number from 0 to 3.4e38, not \"" +
                               value + "\"");
    amounts.emplace_back(text.substr(0, eq), *v);
  }
  return amounts;
}

// The method, the mark and the known amounts, made on the document in memory. A known amount
// belongs to the method peak of its name in the document (the peaks found take it from there
// when the document is integrated) and to the found peaks of that name.
int SetStandard(TAcqData& doc, const TStandardArgs& s, TCommandRun& run) {
  const std::vector<std::pair<std::string, float>> amounts = KnownAmounts(s.Amounts);
  if (!s.Method.empty()) {
    std::vector<std::string> lost;
    if (!TakeMethodKeepingAmounts(doc, s.Method, lost)) return 1;
    for (const std::string& name : lost)
      run.Console.Show("the method of " + s.Method + " has no peak " + name + ": its known amount is not kept");
  }
  if (s.Standard) Set(doc.Sample(), TVXAObj::CalibrationStandard, true);
  for (const auto& [name, amount] : amounts) {
    const std::string recordName = ConsoleTextToRecord(name);
    TVXObj* peak = FindMethodPeak(doc.MethodPeaks(), recordName);
    if (!peak)
      throw std::runtime_error(doc.FileName() + ": the method has no peak " + name +
                               " (its peaks: " + MethodPeakNames(doc.MethodPeaks()) +
                               "); add it with \"elx method peak\" and take that method with --method FILE.VXM");
    Set(*peak, TVXPRObj::Amount, amount);
    TVXObj& found = doc.Peaks();
    for (int i = 0; i < found.Count(); ++i)
      if (TVXObj* p = found.Child(i); p->RecID() == VXPRID && Get(*p, TVXPRObj::PeakName) == recordName)
        Set(*p, TVXPRObj::Amount, amount);
  }
  return 0;
}

int SetCommand(const TFieldArgs& a, const TStandardArgs& s, TCommandRun& run) {
  if (a.File.empty() || (a.Assignments.empty() && !s.Any()))
    throw TUsageError("set: a file and at least one PATH.FIELD=VALUE (or --standard, --amount, --method) are needed");
  // A chromatogram document when the command is about one; else any record file.
  std::unique_ptr<TAcqData> doc;
  TVXFObj plain;
  TVXFObj* root = &plain;
  if (s.Any()) {
    KnownAmounts(s.Amounts);  // a wrong amount ends the command before the file is read
    // Read-only, so that nothing is saved behind the command's back; saved below.
    doc = std::make_unique<TAcqData>(a.File, TDataFile::dmReadOnly);
    root = &doc->FileObj();
    if (int status = SetStandard(*doc, s, run); status != 0) return status;
  } else {
    plain.LoadFromFile(a.File);
  }
  const bool userMode = Services().Settings.UserMode;
  // All assignments are made on the tree in memory; the first that fails ends the command
  // before anything is saved.
  for (const std::string& text : a.Assignments) {
    TAssignment as = ParseAssignment(*root, text);
    if (std::string why = SetRefusal(*as.Found.Record, *as.Found.Field, userMode); !why.empty())
      throw std::runtime_error(as.Target + " " + why);
    const std::string value = ConsoleTextToRecord(as.Value);
    // A short string is refused, not cut, when the field cannot hold it.
    if (const TVXObjFldDesc& d = as.Found.Field->Descriptor();
        d.Kind() == TVXFieldKind::ShortString && int(value.size()) > d.MaxLen())
      throw std::runtime_error(as.Target + ": \"" + as.Value + "\" is longer than the " + std::to_string(d.MaxLen()) +
                               " characters the field " + d.Name() + " holds");
    try {
      as.Found.Field->SetText(value);
    } catch (const std::exception& e) {
      throw std::runtime_error(as.Target + ": " + e.what());
    }
  }
  if (doc || root->Modified()) root->SaveToFile(a.File);
  return 0;
}

}  // namespace

void AddFieldCommands(TCommands& commands) {
  auto get = std::make_shared<TGetArgs>();
  CLI::App& g = commands.Add("get", "print a field's display text, or every field of a record",
                             [get](TCommandRun& run) { return GetCommand(*get, run); });
  g.add_option("FILE", get->File, "any record file");
  g.add_option("PATH", get->Address,
               "record path from the root of the file, with .FIELD for one field\n"
               "(\"/VXA:.VXM:.CalcAmounts\"; a name holding '.', ' ' or ':' in double quotes)");
  g.add_flag("--json", get->Json,
             "one JSON document: file, path and the field's value, or every field of the record under \"fields\"");

  auto set = std::make_shared<TFieldArgs>();
  auto standard = std::make_shared<TStandardArgs>();
  CLI::App& s =
      commands.Add("set", "set fields from their display texts, or a standard's known amounts, and save the file",
                   [set, standard](TCommandRun& run) { return SetCommand(*set, *standard, run); });
  s.add_option("FILE", set->File, "any record file; saved only when every assignment was taken");
  s.add_option("ASSIGNMENT", set->Assignments, "PATH.FIELD=VALUE, the value as the record window shows it");
  s.add_option("--method", standard->Method,
               "a chromatogram document takes the method of this file (as import --method), keeping\n"
               "the known amounts of its peaks")
      ->type_name("FILE.VXM");
  s.add_flag("--standard", standard->Standard, "mark the document's sample as calibration standard");
  s.add_option("--amount", standard->Amounts,
               "the known amount of the method peak NAME in this standard (on the method peak of\n"
               "the document; 0 clears it)")
      ->type_name("NAME=VALUE...");
}

}  // namespace elx
