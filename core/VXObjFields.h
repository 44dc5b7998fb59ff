#pragma once
// Untyped access to the fields of a record: raw text, display text, numbers, file names,
// values sources and calculated fields.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VXObj.h"

namespace elx {

class TVXObjField;
class TVXObjCalcField;

class TVXObjFields {
 public:
  // One object per entry of the record type (calculated ones included).
  explicit TVXObjFields(TVXObj& rec);
  // One object per name of a comma-separated list.
  TVXObjFields(TVXObj& rec, std::string_view list);
  ~TVXObjFields();
  TVXObj& Record() const { return FRecord; }
  int Count() const { return int(FFields.size()); }
  TVXObjField& Field(int i) const { return *FFields.at(size_t(i)); }
  TVXObjField* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
  // The record changed: every field object is told.
  void Changed();

 private:
  std::unique_ptr<TVXObjField> Make(const TVXObjFldDesc& d);
  TVXObj& FRecord;
  std::vector<std::unique_ptr<TVXObjField>> FFields;
};

class TVXObjField : public TVXSender {
 public:
  static constexpr std::string_view kSecretMask = "****";
  using TDisplayHook = std::function<std::string(const std::string&)>;
  using TSetTextHook = std::function<std::string(const std::string&)>;
  using TActionHandler = std::function<void(TVXObjField&)>;

  TVXObjField(TVXObjFields* owner, const TVXObjFldDesc& desc);
  ~TVXObjField() override;

  TVXObj& Record() const { return FOwner->Record(); }
  const TVXObjFldDesc& Descriptor() const { return FDesc; }
  const std::string& Name() const { return FDesc.Name(); }

  virtual std::string GetAsString();
  virtual void SetAsString(const std::string& text);
  virtual void Changed() {}

  // Display text; a secret field shows kSecretMask (empty when nothing is stored).
  std::string GetText();
  void SetText(const std::string& text);
  int64_t GetInteger();
  void SetInteger(int64_t n);
  double GetFloat();
  void SetFloat(double x);
  // Text and background colours of the field's cell; false: none given.
  bool GetColors(uint32_t& text, uint32_t& background);

  // File names relative to the base directory, without the default extension.
  std::string GetFullFileName();
  std::string RelativeName(const std::string& name);

  // Field dialogs through the application's windows (none installed: every dialog counts as
  // cancelled). A cancelled dialog changes nothing and notifies nothing.
  // The file dialog on `name`; accepted: `name` is the chosen file, true.
  bool BrowseFileNameFrom(std::string& name);
  // The file dialog on the full name of the value; true when another file was chosen, stored
  // relative to the base directory (7316).
  bool BrowseFileName();
  // The folder dialog on `name`; accepted: `name` is the chosen folder ending in "/", true.
  bool BrowseFolderFrom(std::string& name);
  // The folder dialog on the value; true when another folder was chosen and stored (7315).
  bool BrowseFolder();
  // The colour dialog on the integer value; true when another colour was chosen and stored.
  bool BrowseColor();
  // The check list over the set's value names; true when another value was chosen and stored.
  bool EditSet();

  TVXObjField* GetPointerField();
  // The record whose children give the allowed values; fails 4024 / 4025.
  TVXObj& GetValuesSource();

  intptr_t Notify(int code) { return Record().UsersNotify(code, this); }
  void Trigger() { Record().UsersNotify(vxnTrigger, &Record()); }
  void SetAction(TActionHandler handler) { FAction = std::move(handler); }
  const TActionHandler& Action() const { return FAction; }
  void RunAction() {
    if (FAction) FAction(*this);
  }
  void SetDisplayHook(TDisplayHook h) { FDisplayHook = std::move(h); }
  void SetSetTextHook(TSetTextHook h) { FSetTextHook = std::move(h); }

 protected:
  TVXObjFields* FOwner;
  const TVXObjFldDesc& FDesc;

 private:
  [[noreturn]] void KindError(const std::string& op);
  TDisplayHook FDisplayHook;
  TSetTextHook FSetTextHook;
  TActionHandler FAction;
};

// A field whose value is looked up in another record through a values-source link field.
class TVXObjCalcField : public TVXObjField {
 public:
  TVXObjCalcField(TVXObjFields* owner, const TVXObjFldDesc& desc);
  ~TVXObjCalcField() override;
  std::string GetAsString() override;
  void SetAsString(const std::string&) override {}
  // The record changed (its link field may have): the value is looked up again.
  void Changed() override { DropCache(); }
  void DropCache();

 private:
  class TFieldUsr;
  bool FCached = false;
  std::string FValue;
  std::unique_ptr<TFieldUsr> FUsr;
};

// Field object that other subsystems bind to controls automatically.
class TVXObjFldAutoCon : public TVXObjField {
 public:
  using TVXObjField::TVXObjField;
};

// Relative and full file names of the file-name rules: `base` is the base directory ("" = the
// current directory), `ext` the default extension (".VXM").
std::string RelativeFileName(const std::string& name, const std::string& base, const std::string& ext);
std::string FullFileName(const std::string& stored, const std::string& base, const std::string& ext);

// DOS packed date-time (as in file-date fields) and day counts since 1899-12-30.
double DosDateTimeToDays(uint32_t packed);
uint32_t DaysToDosDateTime(double days);

}  // namespace elx
