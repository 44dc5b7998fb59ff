/*
 * Gives untyped, text-based access to the fields of one record. TVXObjFields builds one field
 * object per descriptor, stored or calculated. TVXObjField converts between the stored raw text
 * and the text an editor shows, applying the descriptor's options in a fixed order: secret mask,
 * display hook, coefficient, file date, enumeration, file name, then date and time. Numbers go
 * through the field kind, file names are stored relative to the descriptor's base directory, and
 * dialogs come from the installed window service. Calculated fields look up their value among the
 * children of a values-source record and cache it until the record or the matched child reports a
 * change.
 */
#include "core/VXObjFields.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "core/DocumentWindows.h"
#include "core/FieldCodec.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXFObj.h"

namespace elx {

// ---------------------------------------------------------------- list

TVXObjFields::TVXObjFields(TVXObj& rec) : FRecord(rec) {
  // Calculated entries are included here; Make picks the class from whether each descriptor is
  // stored.
  for (const TVXObjFldDesc* d : rec.Desc().EntryFields()) FFields.push_back(Make(*d));
}

TVXObjFields::TVXObjFields(TVXObj& rec, std::string_view list) : FRecord(rec) {
  size_t pos = 0;
  // The loop also runs when pos equals the size, so an item after the last comma is read; for
  // example "a, b," yields a and b, and the empty tail or any ",," gap is skipped.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = Trim(list.substr(pos, comma - pos));
    pos = comma + 1;
    if (item.empty()) continue;
    FFields.push_back(Make(rec.Desc().FieldByName(item)));
  }
}

TVXObjFields::~TVXObjFields() = default;

std::unique_ptr<TVXObjField> TVXObjFields::Make(const TVXObjFldDesc& d) {
  // A descriptor that is not stored gets the calculated class, whose constructor throws unless its
  // link and source fields are declared as it needs.
  if (!d.IsStored()) return std::make_unique<TVXObjCalcField>(this, d);
  return std::make_unique<TVXObjField>(this, d);
}

// Returns the first field whose descriptor matches the name, or null when none does; a later
// duplicate is never reached by name.
TVXObjField* TVXObjFields::Find(std::string_view name) const {
  for (auto& f : FFields)
    if (f->Descriptor().NameMatches(name)) return f.get();
  return nullptr;
}

int TVXObjFields::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i]->Descriptor().NameMatches(name)) return int(i);
  return -1;
}

// Only calculated fields react by default, by dropping their cached value; the base Changed does
// nothing.
void TVXObjFields::Changed() {
  for (auto& f : FFields) f->Changed();
}

// ---------------------------------------------------------------- field

TVXObjField::TVXObjField(TVXObjFields* owner, const TVXObjFldDesc& desc) : FOwner(owner), FDesc(desc) {
  // Record() goes through the owner, so a null owner is refused at construction.
  if (!owner) throw std::invalid_argument("TVXObjField.Create: nil AOwner");
}

TVXObjField::~TVXObjField() = default;

std::string TVXObjField::GetAsString() { return Record().GetFieldText(FDesc); }

void TVXObjField::SetAsString(const std::string& text) {
  if (FDesc.Kind() == TVXFieldKind::Float) {
    // Both "," and "." are decimal separators here; an empty text stores 0.
    std::string t = text;
    for (char& c : t)
      if (c == ',') c = '.';
    if (Trim(t).empty()) t = "0";
    Record().SetFieldText(FDesc, t);
    return;
  }
  Record().SetFieldText(FDesc, text);
}

static std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

double DosDateTimeToDays(uint32_t packed) {
  // The packed layout puts the day in bits 16-20, the month in 21-24 and years since 1980 from bit
  // 25, with halved seconds in bits 0-4, minutes in 5-10 and hours in 11-15. A zero month or day,
  // as in a packed 0, is raised to 1 so DaysFromCivil gets a real date.
  int day = int(packed >> 16) & 31, month = int(packed >> 21) & 15, year = int(packed >> 25) + 1980;
  int sec = int(packed & 31) * 2, min = int(packed >> 5) & 63, hour = int(packed >> 11) & 31;
  if (month < 1) month = 1;
  if (day < 1) day = 1;
  return double(DaysFromCivil(year, month, day)) + (hour * 3600 + min * 60 + sec) / 86400.0;
}

uint32_t DaysToDosDateTime(double days) {
  double whole = std::floor(days);
  int y, m, d;
  CivilFromDays(int64_t(whole), y, m, d);
  // For example, 2000-01-01 12:00:00 packs to date (20<<9)|(1<<5)|1 = 10273 and time 12<<11 =
  // 24576, giving (10273<<16)|24576. Seconds are stored in halves, so an odd second drops by one.
  int secs = int(std::nearbyint((days - whole) * 86400.0));
  // If rounding reaches a full day, the time is held at 23:59:59 so the date part stays on the
  // same day.
  if (secs >= 86400) secs = 86399;
  // Seven year bits hold only 1980 through 2107.
  if (y < 1980 || y > 2107) throw EConvertError("Date out of the range of file dates");
  uint32_t date = uint32_t(((y - 1980) << 9) | (m << 5) | d);
  uint32_t time = uint32_t(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
  return (date << 16) | time;
}

static std::string DaysToText(double days, bool date, bool time) {
  double whole = std::floor(days);
  int y, m, d;
  CivilFromDays(int64_t(whole), y, m, d);
  // A fraction of 0.75 gives 64800 seconds, shown as 18:00:00.
  int secs = int(std::nearbyint((days - whole) * 86400.0));
  if (secs >= 86400) secs = 86399;
  std::string out;
  // With both parts the text is "YYYY-MM-DD HH:MM:SS"; the year is not zero-padded.
  if (date) out = std::to_string(y) + "-" + TwoDigits(m) + "-" + TwoDigits(d);
  if (time) {
    if (!out.empty()) out += " ";
    out += TwoDigits(secs / 3600) + ":" + TwoDigits((secs / 60) % 60) + ":" + TwoDigits(secs % 60);
  }
  return out;
}

// Reads "YYYY-MM-DD", "HH:MM[:SS]" or both separated by a blank.
static double TextToDays(const std::string& text, bool date, bool time) {
  // The defaults fill the parts a format leaves out: a date-only read keeps midnight, and a
  // time-only read ignores the date and counts from day 0.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
  std::string t(Trim(text));
  bool ok = false;
  if (date && time) {
    int n = std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    // With both date and time, 3 fields mean a date alone and 5 or 6 mean a time with optional
    // seconds; 4, an hour without minutes, is refused.
    ok = n == 3 || n >= 5;
  } else if (date) {
    ok = std::sscanf(t.c_str(), "%d-%d-%d", &y, &mo, &d) == 3;
  } else {
    ok = std::sscanf(t.c_str(), "%d:%d:%d", &h, &mi, &s) >= 2;
  }
  // Parse failures and out-of-range parts, such as 13 as a month or 60 as minutes, raise the same
  // conversion error quoting the original text.
  if (!ok || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
    throw EConvertError("'" + text + "' is not a valid date and time");
  double days = (date ? double(DaysFromCivil(y, mo, d)) : 0.0) + (h * 3600 + mi * 60 + s) / 86400.0;
  // Rounds to whole milliseconds: the day count is scaled by 86400000, rounded, and scaled back.
  return std::nearbyint(days * 86400000.0) / 86400000.0;
}

std::string TVXObjField::GetText() {
  // The checks run in this order and the first that applies wins, so a secret never reaches the
  // display hook, and a hook overrides every option below it.
  std::string raw = GetAsString();
  if (FDesc.HasOption(foPassword)) return raw.empty() ? raw : std::string(kSecretMask);
  if (FDisplayHook) return FDisplayHook(raw);
  // A coefficient scales the stored value down: stored 2500 with coefficient 100 and NumDec 2
  // shows 25.00, formatted to the browse width or to 10.
  if (float coef = FDesc.UserCoef(); coef != 0) {
    double v = Trim(raw).empty() ? 0.0 : StrToFloat(raw);
    if (FDesc.NumDec() > 0) return FloatToStrFixed(v / coef, FDesc.NumDec(), FDesc.BrowseWidth() ? FDesc.BrowseWidth() : 10);
    // Single fields are formatted through float so the extra digits of a double are not shown.
    if (FDesc.Type() == TVXFieldType::Single) return FloatToStr(float(v / coef));
    return FloatToStr(v / coef);
  }
  if (FDesc.HasOption(foFileDate)) {
    // The raw text is the packed DOS value in decimal; empty or 0 means no date and shows as
    // empty.
    int64_t packed = Trim(raw).empty() ? 0 : StrToInt64(raw);
    if (packed == 0) return {};
    return DaysToText(DosDateTimeToDays(uint32_t(packed)), true, true);
  }
  if (FDesc.IsEnum()) return FDesc.ValueToDisplay(raw);
  if (FDesc.HasOption(foFile)) {
    // Observers are notified with the field as sender before the name is made relative to the base
    // directory.
    Notify(vxnFieldResolve);
    return RelativeName(raw);
  }
  bool date = FDesc.HasOption(foDate), time = FDesc.HasOption(foTime);
  if (date || time) {
    if (Trim(raw).empty()) return {};
    // For date and time fields the raw text is a day count with the time as its fraction.
    return DaysToText(StrToFloat(raw), date, time);
  }
  return raw;
}

void TVXObjField::SetText(const std::string& text) {
  // An editor hands the mask back when the operator left the secret alone.
  if (FDesc.HasOption(foPassword) && text == kSecretMask && !GetAsString().empty()) return;
  std::string store = text;
  // This is the inverse of GetText: typing 25 with coefficient 100 stores 2500, and a Single field
  // is rounded through float.
  if (float coef = FDesc.UserCoef(); coef != 0) {
    double v = Trim(text).empty() ? 0.0 : StrToFloat(text);
    store = FDesc.Type() == TVXFieldType::Single ? FloatToStr(float(v * coef)) : FloatToStr(v * coef);
  } else if (FDesc.IsEnum()) {
    store = FDesc.DisplayToValue(text);
  } else if (FDesc.HasOption(foFileDate)) {
    // Empty text stores 0, which GetText shows as empty; any other text must parse as a date and
    // time or EConvertError is thrown.
    store = Trim(text).empty() ? "0" : std::to_string(DaysToDosDateTime(TextToDays(text, true, true)));
  } else if (FDesc.HasOption(foDate) || FDesc.HasOption(foTime)) {
    store = Trim(text).empty() ? "0" : DateTimeToStr(TextToDays(text, FDesc.HasOption(foDate), FDesc.HasOption(foTime)));
  } else if (FDesc.HasOption(foFile)) {
    Notify(vxnFieldResolve);
    store = RelativeName(text);
  }
  // The hook sees the already converted raw text and has the last word before storing.
  if (FSetTextHook) store = FSetTextHook(store);
  SetAsString(store);
}

// KindError is declared noreturn, so the kind switches below need no return after calling it.
void TVXObjField::KindError(const std::string& op) {
  throw EVXObj(Record().RecID(), TVXObjError::WrongFieldKind, op + " Fld: " + Name());
}

int64_t TVXObjField::GetInteger() {
  switch (FDesc.Kind()) {
    // Ordinal kinds read the stored ordinal directly, text kinds parse their raw text as a 64-bit
    // integer, and the remaining kinds throw WrongFieldKind.
    case TVXFieldKind::Integer: case TVXFieldKind::Char: case TVXFieldKind::Enumeration:
    case TVXFieldKind::Set: case TVXFieldKind::WChar:
      return Record().GetOrd(FDesc);
    case TVXFieldKind::ShortString: case TVXFieldKind::Text:
      return StrToInt64(GetAsString());
    default:
      KindError("GetInteger");
  }
}

void TVXObjField::SetInteger(int64_t n) {
  switch (FDesc.Kind()) {
    case TVXFieldKind::Integer: case TVXFieldKind::Char: case TVXFieldKind::Enumeration:
    case TVXFieldKind::Set: case TVXFieldKind::WChar:
      Record().SetOrd(FDesc, n);
      return;
    case TVXFieldKind::ShortString: case TVXFieldKind::Text:
      SetAsString(std::to_string(n));
      return;
    default:
      KindError("SetInteger " + Name());
  }
}

double TVXObjField::GetFloat() {
  switch (FDesc.Kind()) {
    case TVXFieldKind::Float: return Record().GetFloatValue(FDesc);
    case TVXFieldKind::Integer: return double(Record().GetOrd(FDesc));
    case TVXFieldKind::ShortString:
    case TVXFieldKind::Text: {
      std::string t = GetAsString();
      // Blank text reads as 0.0.
      return Trim(t).empty() ? 0.0 : StrToFloat(t);
    }
    default: KindError("GetFloat");
  }
}

void TVXObjField::SetFloat(double x) {
  switch (FDesc.Kind()) {
    case TVXFieldKind::Float:
      Record().SetFloatValue(FDesc, x);
      return;
    case TVXFieldKind::Integer: {
      // Rounds to the nearest integer in the current rounding mode and then checks the 32-bit
      // range. A NaN fails both comparisons, so the negated test throws for it as well.
      double r = std::nearbyint(x);
      if (!(r >= double(std::numeric_limits<int32_t>::min()) && r <= double(std::numeric_limits<int32_t>::max())))
        throw std::range_error("Range check error");
      SetAsString(std::to_string(int64_t(r)));
      return;
    }
    case TVXFieldKind::ShortString:
    case TVXFieldKind::Text:
      SetAsString(FloatToStr(x));
      return;
    default:
      KindError("SetFloat");
  }
}

bool TVXObjField::GetColors(uint32_t& text, uint32_t& background) {
  // A colour field keeps the background colour itself as its ordinal; the text colour is left
  // untouched.
  if (FDesc.HasOption(foColor)) {
    background = uint32_t(Record().GetOrd(FDesc));
    return true;
  }
  if (FDesc.IsEnum() && FDesc.Entry() && !FDesc.Entry()->FieldColorsList.empty()) {
    // Only the first 16 colour pairs are used, indexed by the enumeration ordinal, so value 2
    // takes pair 2; a negative value or one past the list gives false.
    auto colors = FDesc.Entry()->FieldColorsList.first(std::min<size_t>(16, FDesc.Entry()->FieldColorsList.size()));
    int64_t v = Record().GetOrd(FDesc);
    if (v >= 0 && size_t(v) < colors.size()) {
      text = colors[size_t(v)].Text;
      background = colors[size_t(v)].Background;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- file names

static std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

static std::string ExtOf(const std::string& name) {
  // The extension includes the dot and must come after the last '/': "dir.v/file" has none, and
  // "a.VXM" gives ".VXM". Callers pass text whose backslashes are already turned into slashes.
  size_t slash = name.find_last_of('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

static bool IsAbsoluteName(const std::string& s) {
  // A name is absolute when it starts with a slash or backslash, or has a drive form such as C: in
  // its first two characters.
  return (!s.empty() && (s[0] == '/' || s[0] == '\\')) || (s.size() > 1 && s[1] == ':');
}

std::string RelativeFileName(const std::string& name, const std::string& base, const std::string& ext) {
  namespace fs = std::filesystem;
  // For example, with base /data, name /data/maps/a.VXM and ext .vxm, the prefix /data/ matches
  // regardless of case, leaving maps/a.VXM, and the matching extension is cut to give maps/a. A
  // name outside the base keeps its original text and only loses the extension.
  std::string result = name;
  if (!name.empty()) {
    std::error_code ec;
    std::string b = Slashes(base.empty() ? fs::current_path(ec).string() : base);
    std::string n = Slashes(name);
    std::string full = IsAbsoluteName(n) ? n : fs::absolute(fs::path(n), ec).string();
    full = fs::path(full).lexically_normal().string();
    b = fs::path(b).lexically_normal().string();
    // The trailing '/' makes the prefix test stop at a directory boundary.
    if (b.empty() || b.back() != '/') b += '/';
    // The base matches only up to a directory separator: /data/x is not inside /dat.
    if (full.size() > b.size() && UpperCase(full.substr(0, b.size())) == UpperCase(b)) result = full.substr(b.size());
  }
  std::string e = ExtOf(Slashes(result));
  // The extension comparison ignores case; a name with a different extension keeps it.
  if (!ext.empty() && !e.empty() && UpperCase(e) == UpperCase(ext)) result.resize(result.size() - e.size());
  return result;
}

std::string FullFileName(const std::string& stored, const std::string& base, const std::string& ext) {
  // This is the inverse of RelativeFileName: a relative name is put under the base and gets ext
  // when it has no extension, so maps/a becomes /data/maps/a.VXM.
  if (stored.empty()) return {};
  std::string r = stored;
  if (!IsAbsoluteName(stored) && !base.empty()) {
    std::string b = base;
    if (b.back() != '/' && b.back() != '\\') b += '/';
    r = b + stored;
  }
  if (ExtOf(Slashes(r)).empty()) r += ext;
  return r;
}

std::string TVXObjField::RelativeName(const std::string& name) {
  return RelativeFileName(name, FDesc.DefDir(), FDesc.DefaultExt());
}

std::string TVXObjField::GetFullFileName() {
  Notify(vxnFieldResolve);
  return FullFileName(GetAsString(), FDesc.DefDir(), FDesc.DefaultExt());
}

// ---------------------------------------------------------------- dialogs

bool TVXObjField::BrowseFileNameFrom(std::string& name) {
  IDocumentWindows* w = Services().Windows;
  if (!w) return false;
  TFileDialogParams p{.Title = FDesc.Caption(), .Filter = FDesc.Filter(), .InitialDir = {}, .DefaultExt = {}};
  // The base directory is offered as the initial directory only when name has no directory part.
  if (name.find_last_of("/\\") == std::string::npos) p.InitialDir = FDesc.DefDir();
  std::string chosen = name;
  if (!w->OpenFileDialog(p, chosen)) return false;
  name = chosen;
  return true;
}

bool TVXObjField::BrowseFileName() {
  // The dialog starts on the full name and the choice is compared with it, so picking the same
  // file again changes and notifies nothing.
  const std::string current = GetFullFileName();
  std::string chosen = current;
  if (!BrowseFileNameFrom(chosen) || chosen == current) return false;
  // The choice is stored in relative form, and then observers get vxnFileBrowsed with the record
  // as sender.
  SetAsString(RelativeName(chosen));
  Record().UsersNotify(vxnFileBrowsed, &Record());
  return true;
}

bool TVXObjField::BrowseFolderFrom(std::string& name) {
  IDocumentWindows* w = Services().Windows;
  if (!w) return false;
  std::string chosen = name;
  if (!w->FolderDialog(FDesc.Caption(), chosen)) return false;
  // Appends a separator when missing, so an accepted choice always ends in '/' or '\\'.
  if (chosen.empty() || (chosen.back() != '/' && chosen.back() != '\\')) chosen += '/';
  name = chosen;
  return true;
}

bool TVXObjField::BrowseFolder() {
  const std::string current = GetAsString();
  std::string chosen = current;
  if (!BrowseFolderFrom(chosen) || chosen == current) return false;
  SetAsString(chosen);
  Record().UsersNotify(vxnFolderBrowsed, &Record());
  return true;
}

bool TVXObjField::BrowseColor() {
  IDocumentWindows* w = Services().Windows;
  if (!w) return false;
  // The colour travels as the field's integer, so the kind rules of GetInteger and SetInteger
  // apply and other kinds throw WrongFieldKind.
  const auto current = uint32_t(GetInteger());
  uint32_t chosen = current;
  if (!w->ColorDialog(chosen) || chosen == current) return false;
  SetInteger(int64_t(chosen));
  return true;
}

bool TVXObjField::EditSet() {
  IDocumentWindows* w = Services().Windows;
  if (!w) return false;
  const int64_t current = GetInteger();
  int64_t chosen = current;
  // An unchanged choice counts as false and nothing is stored.
  if (!w->SetDialog(FDesc.Caption(), FDesc.ValueNames(), chosen) || chosen == current) return false;
  SetInteger(chosen);
  return true;
}

// ---------------------------------------------------------------- values sources

TVXObjField* TVXObjField::GetPointerField() { return Record().Fields().Find(Name() + "_Ptr"); }

TVXObj& TVXObjField::GetValuesSource() {
  TVXObj& rec = Record();
  // Only fields with foSource have a values source.
  if (!FDesc.HasOption(foSource)) throw EVXObj(rec.RecID(), TVXObjError::NoValuesSource, "GetValuesSource " + Name());
  // Observers get vxnValuesSource before any lookup. The order is: a live record handle in an
  // integer source field, then the record cached in the descriptor, then a record found by the
  // descriptor's tag text plus ":", which is then cached in the descriptor for later calls.
  rec.UsersNotify(vxnValuesSource, &rec);
  // A reference to a live record is only trusted while that record exists.
  if (TVXObjField* src = rec.FindSourceField(Name()); src && src->Descriptor().Kind() == TVXFieldKind::Integer)
    if (TVXObj* r = TVXObj::FromHandle(int32_t(src->GetInteger()))) return *r;
  if (TVXObj* r = FDesc.ValuesSourceRecord()) return *r;
  if (TRecID tag = FDesc.ValuesSourceRecID())
    if (TVXObj* r = TVXFKeeper::Instance().FindObj(RecIDToStr(tag) + ":")) {
      FDesc.SetValuesSource(r);
      return *r;
    }
  // Reached only when every lookup above found nothing.
  throw EVXObj(rec.RecID(), TVXObjError::ValuesSourceNotFound, "GetValuesSource " + Name());
}

void TVXObj::GetValuesList(int fieldIndex, std::vector<std::string>& list) {
  // Field uses at(), so a bad index throws std::out_of_range.
  TVXObjField& f = Fields().Field(fieldIndex);
  TVXObj& source = f.GetValuesSource();
  TVXObjField* ptr = f.GetPointerField();
  std::string current = f.GetAsString();
  list.clear();
  // Children that lack the field are skipped, so positions in list need not match child indexes.
  for (int i = 0; i < source.Count(); ++i) {
    TVXObj* c = source.Child(i);
    TVXObjField* cf = c->Fields().Find(f.Name());
    if (!cf) continue;
    list.push_back(cf->GetText());
    // The pointer field, when present, gets the handle of the child whose raw value equals the
    // current one. With several matches the last one wins, and with none it keeps its old value.
    if (ptr && cf->GetAsString() == current) ptr->SetInteger(c->Handle());
  }
}

// ---------------------------------------------------------------- calculated fields

class TVXObjCalcField::TFieldUsr : public TVXObjBasicUsr {
 public:
  // Observes the child record that supplied the cached value; a change to that child or its
  // destruction clears the cache so the next read looks the value up again.
  explicit TFieldUsr(TVXObjCalcField& f) : FField(f) {}

 protected:
  void VXObjChanged() override { Drop(); }
  void VXObjDestroyed() override { Drop(); }

 private:
  void Drop() {
    // Detaches first so the observer does not stay registered with a record whose value is no
    // longer cached.
    SetVXObj(nullptr);
    FField.FCached = false;
  }
  TVXObjCalcField& FField;
  friend class TVXObjCalcField;
};

TVXObjCalcField::TVXObjCalcField(TVXObjFields* owner, const TVXObjFldDesc& desc) : TVXObjField(owner, desc) {
  if (!owner) throw std::invalid_argument("TVXObjCalcField.Create: invalid AOwner");
  // The declaration is checked once: the link field must be stored and carry foSource, and a
  // source field must be named; otherwise EVXObj is thrown with the matching error code.
  TVXObj& rec = owner->Record();
  const TVXObjFldDesc* link = rec.Desc().FindField(desc.LinkField());
  if (!link || !link->IsStored())
    throw EVXObj(rec.RecID(), TVXObjError::CalcLinkFieldMissing, desc.Name() + "," + desc.LinkField());
  if (!link->HasOption(foSource))
    throw EVXObj(rec.RecID(), TVXObjError::CalcLinkNotSource, desc.Name() + "," + desc.LinkField());
  if (desc.SourceField().empty()) throw EVXObj(rec.RecID(), TVXObjError::CalcSourceFieldMissing, desc.Name());
  // The observer lives as long as the field and starts attached to no record.
  FUsr = std::make_unique<TFieldUsr>(*this);
}

TVXObjCalcField::~TVXObjCalcField() = default;

void TVXObjCalcField::DropCache() {
  FUsr->SetVXObj(nullptr);
  FCached = false;
}

std::string TVXObjCalcField::GetAsString() {
  // A cached value, even an empty one, is returned until Changed, DropCache or the observer clears
  // it.
  if (FCached) return FValue;
  TVXObj& rec = Record();
  // The link is found by name among this record's field objects; a field list built without it
  // gives an empty value.
  TVXObjField* link = rec.Fields().Find(FDesc.LinkField());
  FValue.clear();
  if (link) {
    TVXObj& source = link->GetValuesSource();
    std::string key = link->GetAsString();
    // The first child whose link-named field holds the same raw text as the link field supplies
    // the value: link value 7 picks the first child storing 7 and takes its source field. A
    // matched child without the source field gives an empty value but is still observed.
    for (int i = 0; i < source.Count(); ++i) {
      TVXObj* c = source.Child(i);
      TVXObjField* cf = c->Fields().Find(link->Name());
      if (!cf || cf->GetAsString() != key) continue;
      if (TVXObjField* sf = c->Fields().Find(FDesc.SourceField())) FValue = sf->GetAsString();
      // Only the matched child is observed, so changes elsewhere in the source record do not clear
      // the cache.
      FUsr->SetVXObj(c);
      break;
    }
  }
  // An unmatched key also caches the empty value, and in that case no child is observed.
  FCached = true;
  return FValue;
}

}  // namespace elx
