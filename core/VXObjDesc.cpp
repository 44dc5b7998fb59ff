/*
 * Builds the run-time descriptor of each record type from its static table, plus helpers for field
 * kinds, byte widths, captions and tag lists. The TVXObjDesc constructor lays out six base fields,
 * then the stored own fields at rising buffer offsets after the header, then the calculated
 * fields. It also fills a default buffer and text list by parsing each entry's default text. Each
 * TVXObjFldDesc reads options, captions and masks from its static entry when the type is
 * described, and falls back to neutral values otherwise. ObjDescOf keeps one descriptor per static
 * table, so every record of a type shares that descriptor and its per-field state (default
 * directory, values source).
 */
#include "core/VXObjDesc.h"

#include <map>
#include <stdexcept>

#include "core/EVXObj.h"
#include "core/FieldCodec.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObj.h"

namespace elx {

// Value names given to Boolean fields that have no enumeration type of their own: index 0 is
// False, index 1 is True.
static constexpr std::string_view kBooleanNames[] = {"False", "True"};
const TVXEnumType BooleanEnum{"Boolean", kBooleanNames};

// Groups storage types into kinds; a value outside the listed enumerators falls through the switch
// and is treated as text.
TVXFieldKind KindOf(TVXFieldType t) {
  switch (t) {
    case TVXFieldType::Int8: case TVXFieldType::UInt8: case TVXFieldType::Int16:
    case TVXFieldType::UInt16: case TVXFieldType::Int32: case TVXFieldType::UInt32:
      return TVXFieldKind::Integer;
    case TVXFieldType::Char: return TVXFieldKind::Char;
    case TVXFieldType::WideChar: return TVXFieldKind::WChar;
    case TVXFieldType::Boolean: case TVXFieldType::Enum: return TVXFieldKind::Enumeration;
    case TVXFieldType::Set8: case TVXFieldType::Set16: case TVXFieldType::Set32: return TVXFieldKind::Set;
    case TVXFieldType::Single: case TVXFieldType::Double: case TVXFieldType::DateTime:
    case TVXFieldType::Extended: case TVXFieldType::Comp: case TVXFieldType::Currency:
      return TVXFieldKind::Float;
    case TVXFieldType::ShortString: return TVXFieldKind::ShortString;
    case TVXFieldType::Method: return TVXFieldKind::Method;
    case TVXFieldType::None:  // a descriptor without type information counts as text
    case TVXFieldType::Text: case TVXFieldType::WideText: return TVXFieldKind::Text;
  }
  return TVXFieldKind::Text;
}

// Bytes a value takes in the record buffer. Texts take 4 because their characters live in the
// record's text list. A ShortString of MaxLen 20 takes 21 bytes. None takes 0, so calculated
// fields use no space.
int FieldWidth(TVXFieldType t, int maxLen) {
  switch (t) {
    case TVXFieldType::Int8: case TVXFieldType::UInt8: case TVXFieldType::Char:
    case TVXFieldType::Boolean: case TVXFieldType::Enum: case TVXFieldType::Set8: return 1;
    case TVXFieldType::Int16: case TVXFieldType::UInt16: case TVXFieldType::WideChar:
    case TVXFieldType::Set16: return 2;
    case TVXFieldType::Int32: case TVXFieldType::UInt32: case TVXFieldType::Set32:
    case TVXFieldType::Single: case TVXFieldType::Text: case TVXFieldType::WideText: return 4;
    case TVXFieldType::Double: case TVXFieldType::DateTime: case TVXFieldType::Comp:
    case TVXFieldType::Currency: case TVXFieldType::Method: return 8;
    case TVXFieldType::Extended: return 10;
    case TVXFieldType::ShortString: return maxLen + 1;
    case TVXFieldType::None: return 0;
  }
  return 0;
}

// A space goes before a capital only when the previous character is not a capital, so runs of
// capitals stay together: "MaxADC" gives "Max ADC" and "Ch2Gain" gives "Ch2 Gain".
std::string CaptionFromName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool upper = c >= 'A' && c <= 'Z';
    if (upper && i > 0) {
      char p = name[i - 1];
      if (!(p >= 'A' && p <= 'Z')) out += ' ';
    }
    out += c;
  }
  return out;
}

std::vector<TRecID> ParseRecIDList(std::string_view list) {
  std::vector<TRecID> out;
  size_t pos = 0;
  // The `<=` lets the text after the last comma be read; an empty list runs once, finds an empty
  // item and returns nothing.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = Trim(list.substr(pos, comma - pos));
    pos = comma + 1;
    if (item.empty()) continue;
    if (item == "0") {
      out.push_back(0);
      continue;
    }
    // A trailing "ID" is dropped only from names longer than two characters, so "VXADID" is parsed
    // as "VXAD" while "ID" alone is passed on unchanged.
    if (item.size() > 2 && item.ends_with("ID")) item.remove_suffix(2);
    out.push_back(StrToRecID(item));
  }
  return out;
}

// ---------------------------------------------------------------- field descriptors

// Follows the values-source record so that the descriptor forgets it when it goes away.
class TVXObjFldDesc::TSourceUsr : public TVXObjBasicUsr {
 protected:
  // Clears the link when the source record is destroyed, so ValuesSourceRecord returns null
  // afterwards instead of a dangling pointer.
  void VXObjDestroyed() override { SetVXObj(nullptr); }
};

TVXObjFldDesc::TVXObjFldDesc(const TVXObjDesc& owner, int index, std::string_view name, TVXFieldType type,
                             int maxLen, const TVXEnumType* enumType, const TVXFldDesc* entry, int offset,
                             int textSlot)
    : FOwner(owner), FIndex(index), FName(name), FType(type), FMaxLen(maxLen), FEnum(enumType), FEntry(entry),
      FOffset(offset), FTextSlot(textSlot) {
  // Gives plain Boolean fields the shared False/True names, so ValueNames and the display
  // conversions also work for them.
  if (FType == TVXFieldType::Boolean && !FEnum) FEnum = &BooleanEnum;
}

TVXObjFldDesc::~TVXObjFldDesc() = default;

const TVXFldDesc& TVXObjFldDesc::StaticEntry() const {
  // Base fields and fields of undescribed types have no entry, so asking for one fails here.
  if (!FEntry) throw EVXObj(FOwner.Tag(), TVXObjError::NoStaticEntry, "");
  return *FEntry;
}

std::string TVXObjFldDesc::Caption() const {
  // An explicit caption in the entry wins; otherwise the caption is derived from the field name.
  // Either way the result goes through translation.
  std::string c = FEntry && !FEntry->Caption.empty() ? std::string(FEntry->Caption) : CaptionFromName(FName);
  return std::string(Tr(c));
}

std::string TVXObjFldDesc::Hint() const { return FEntry ? std::string(Tr(FEntry->Hint)) : std::string(); }

std::string TVXObjFldDesc::EditMask() const {
  if (FEntry && !FEntry->EditMask.empty()) return std::string(FEntry->EditMask);
  // Only integer-kind fields get a fallback mask; every other kind has none unless its entry gives
  // one.
  return Kind() == TVXFieldKind::Integer ? "#9999999999;0; " : "";
}

std::string TVXObjFldDesc::DefaultExt() const { return FilterDefaultExt(Filter()); }

std::string FilterDefaultExt(std::string_view filter) {
  // The first pattern of the filter ("Template (*.VXT)|*.VXT" gives ".VXT").
  std::string f(filter);
  // Without a bar there is no pattern part. "All (*.*)|*.*" yields ".*", which is rejected below
  // because of the wildcard.
  size_t bar = f.find('|');
  if (bar == std::string::npos) return {};
  std::string pat = f.substr(bar + 1);
  pat = pat.substr(0, pat.find_first_of("|;"));
  size_t dot = pat.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = pat.substr(dot);
  if (ext.find('*') != std::string::npos || ext.find('?') != std::string::npos) return {};
  return ext;
}

TRecID TVXObjFldDesc::ValuesSourceRecID() const {
  return FEntry ? StrToRecID(FEntry->ValuesSource) : 0;
}

std::vector<std::string> TVXObjFldDesc::ValueNames() const {
  std::vector<std::string> out;
  if (FEnum)
    for (auto v : FEnum->Values) out.emplace_back(v);
  return out;
}

std::vector<std::string> TVXObjFldDesc::DisplayNames() const {
  std::vector<std::string> out;
  size_t strip = StripPrefix().size();
  // Cuts as many leading characters as the prefix has, without checking that the name starts with
  // it. With prefix "sm", "smFast" becomes Tr("Fast"), and a name shorter than the prefix becomes
  // empty.
  for (const std::string& v : ValueNames()) out.emplace_back(Tr(v.size() >= strip ? v.substr(strip) : std::string()));
  return out;
}

std::string TVXObjFldDesc::ValueToDisplay(const std::string& text) const {
  // Text passes through unchanged outside user mode, for non-enumerations, and for enumerations
  // that have neither a prefix to strip nor Boolean type.
  if (!IsEnum() || !Services().Settings.UserMode || (StripPrefix().empty() && !IsBoolean())) return text;
  auto names = ValueNames();
  auto disp = DisplayNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return disp[i];
  return text;
}

std::string TVXObjFldDesc::DisplayToValue(const std::string& text) const {
  if (!IsEnum() || !Services().Settings.UserMode || (StripPrefix().empty() && !IsBoolean())) return text;
  auto names = ValueNames();
  auto disp = DisplayNames();
  // The reverse lookup: the first display name that matches wins, so two values with the same
  // display name both map back to the earlier one.
  for (size_t i = 0; i < names.size(); ++i)
    if (disp[i] == text) return names[i];
  return text;
}

bool TVXObjFldDesc::NameMatches(std::string_view name) const { return FName == name; }

void TVXObjFldDesc::SetValuesSource(TVXObj* rec) const {
  if (rec) {
    TRecID want = ValuesSourceRecID();
    // A non-null record must carry the tag the entry asks for. Null is accepted and detaches the
    // current source.
    if (want && rec->RecID() != want) throw EVXObj(FOwner.Tag(), TVXObjError::WrongValuesSourceTag, rec->TagText());
  }
  // The user object is created on first use and kept. It is mutable, so a const descriptor shared
  // by all records of the type can hold it.
  if (!FSource) FSource = std::make_unique<TSourceUsr>();
  FSource->SetVXObj(rec);
}

TVXObj* TVXObjFldDesc::ValuesSourceRecord() const { return FSource ? FSource->VXObj() : nullptr; }

// ---------------------------------------------------------------- type descriptors


TVXObjDesc::TVXObjDesc(const TVXRecDesc& rd) : FRecDesc(rd), FTag(StrToRecID(rd.Tag)) {
  const bool described = rd.Described;
  FCaption = described && !rd.Caption.empty() ? std::string(Tr(rd.Caption)) : RecIDToStr(FTag);
  if (described && rd.Caption.empty()) FCaption = RecIDToStr(FTag);

  // Base fields: Name and Tag live outside the buffer, the others in the header.
  auto base = [&](std::string_view n, TVXFieldType t, int off, int slot) {
    // Index is the current list size, so each descriptor's Index equals its position. Base fields
    // have no entry, no enumeration type and no length.
    FFields.push_back(std::make_unique<TVXObjFldDesc>(*this, int(FFields.size()), n, t, 0, nullptr, nullptr, off, slot));
  };
  // Offset -1: Name and Tag are held in the record object, not in its buffer. The other four use
  // the header offsets.
  base("Name", TVXFieldType::Text, -1, -1);
  base("Tag", TVXFieldType::Int32, -1, -1);
  base("Flags", TVXFieldType::UInt32, 8, -1);
  base("Options", TVXFieldType::Int32, 36, -1);
  base("CreateTime", TVXFieldType::DateTime, 12, -1);
  base("ChangeTime", TVXFieldType::DateTime, 20, -1);

  int offset = HeaderSize;
  std::vector<const TVXFldDesc*> calculated;
  for (const TVXFldDesc& e : rd.FldDescs) {
    // Calculated and untyped entries are set aside and appended after all stored fields. This
    // keeps stored fields at indexes fiFirstOwn up to StoredFieldCount minus one.
    if (e.Type == TVXFieldType::None || (e.Flags & foCalculated)) {
      calculated.push_back(&e);
      continue;
    }
    int slot = (e.Type == TVXFieldType::Text || e.Type == TVXFieldType::WideText) ? FTextCount++ : -1;
    const TVXFldDesc* entry = described && rd.FieldEntries ? &e : nullptr;
    FFields.push_back(std::make_unique<TVXObjFldDesc>(*this, int(FFields.size()), e.FieldName, e.Type, e.MaxLen,
                                                      e.EnumType, entry, offset, slot));
    // For an Int16 followed by a Double, the offsets are 40 and 42 and the next field starts at
    // 50.
    offset += FieldWidth(e.Type, e.MaxLen);
  }
  // The stored count includes the six base fields; the field bytes count only own fields.
  FStoredCount = int(FFields.size());
  FFieldBytes = offset - HeaderSize;
  for (const TVXFldDesc* e : calculated)
    FFields.push_back(std::make_unique<TVXObjFldDesc>(*this, int(FFields.size()), e->FieldName, TVXFieldType::None,
                                                      0, nullptr, e, -1, -1));

  // Default values of a new record.
  FDefaultBuf.assign(size_t(std::max(offset, rd.RecSize)), 0);
  FDefaultTexts.assign(size_t(FTextCount), std::string());
  for (int i = fiFirstOwn; i < FStoredCount; ++i) {
    const TVXObjFldDesc& f = *FFields[size_t(i)];
    const TVXFldDesc& e = rd.FldDescs[size_t(i - fiFirstOwn)];
    // Each non-empty default text is parsed by the field codec straight into the default buffer or
    // text slot.
    if (!e.Default.empty()) codec::SetText(f, TVXFieldStore{FDefaultBuf, FDefaultTexts}, e.Default);
  }

  if (rd.FieldEntries) {
    for (int i = fiFirstOwn; i < FieldCount(); ++i) FEntryFields.push_back(FFields[size_t(i)].get());
  }
  // For a described type the edit, browse and menu lists come from the table's name lists, and the
  // child tag lists are parsed. Otherwise edit and browse show every stored own field, the menu
  // list stays empty and no child tag is allowed.
  if (described) {
    FEditFields = BuildList(rd.EditFieldList);
    FBrowseFields = BuildList(rd.BrowseFieldList);
    FMenuFields = BuildList(rd.MenuFieldList);
    FChildTags = ParseRecIDList(rd.ChildRecIDsStr);
    FUserChildTags = ParseRecIDList(rd.BrowseChildRecIDs);
  } else {
    for (int i = fiFirstOwn; i < FStoredCount; ++i) FEditFields.push_back(FFields[size_t(i)].get());
    FBrowseFields = FEditFields;
  }
}

std::vector<const TVXObjFldDesc*> TVXObjDesc::BuildList(std::string_view list) const {
  std::vector<const TVXObjFldDesc*> out;
  // A blank list yields every entry field. The search starts at fiFirstOwn, so base fields cannot
  // be named, and the first field with the name is used.
  if (Trim(list).empty()) return FEntryFields;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = Trim(list.substr(pos, comma - pos));
    pos = comma + 1;
    if (item.empty()) continue;
    const TVXObjFldDesc* found = nullptr;
    for (int i = fiFirstOwn; i < FieldCount() && !found; ++i)
      if (FFields[size_t(i)]->Name() == item) found = FFields[size_t(i)].get();
    if (found) out.push_back(found);  // unknown names are left out
  }
  return out;
}

// Searches base, own and calculated fields alike with an exact, case-sensitive name comparison.
const TVXObjFldDesc* TVXObjDesc::FindField(std::string_view name) const {
  for (const auto& f : FFields)
    if (f->NameMatches(name)) return f.get();
  return nullptr;
}

const TVXObjFldDesc& TVXObjDesc::FieldByName(std::string_view name) const {
  const TVXObjFldDesc* f = FindField(name);
  if (!f) throw EVXObj(FTag, TVXObjError::UnknownField, std::string(name));
  return *f;
}

TRecID TVXObjDesc::ChildTag(int i) const {
  if (i < 0 || size_t(i) >= FChildTags.size()) throw std::out_of_range("TVXObjDesc.ChildRecID " + std::to_string(i));
  return FChildTags[size_t(i)];
}

bool TVXObjDesc::AllowsChild(TRecID tag) const {
  for (TRecID t : FChildTags)
    if (t == tag) return true;
  return false;
}

bool TVXObjDesc::AllowsUserChild(TRecID tag) const {
  for (TRecID t : FUserChildTags)
    if (t == tag) return true;
  return false;
}

std::string TVXObjDesc::NameFieldName() const {
  if (FRecDesc.Described && !FRecDesc.NameProp.empty()) return std::string(FRecDesc.NameProp);
  // The table's NameProp comes first, then the first own field when the type's flags ask for it,
  // then the base field "Name".
  if ((FRecDesc.Flags & rfNameInFirstField) && FStoredCount > fiFirstOwn) return FFields[fiFirstOwn]->Name();
  return "Name";
}

std::string TVXObjDesc::SaveFilter() const {
  if (!FRecDesc.SaveFilter.empty()) return std::string(FRecDesc.SaveFilter);
  std::string ext = Extension();
  // With caption "Template" and extension ".VXT" this gives "Template (*.VXT)|*.VXT".
  return Caption() + " (*" + ext + ")|*" + ext;
}

const TVXObjDesc& ObjDescOf(const TVXRecDesc& rd) {
  // Keyed by the table itself: one descriptor per record type for the whole run.
  static std::map<const TVXRecDesc*, std::unique_ptr<TVXObjDesc>> descs;
  auto it = descs.find(&rd);
  // The descriptor is built on the first request for a table. Its address stays fixed afterwards
  // because the map holds it through a unique pointer.
  if (it == descs.end()) it = descs.emplace(&rd, std::make_unique<TVXObjDesc>(rd)).first;
  return *it->second;
}

}  // namespace elx
