#pragma once
// The set-up of a new analysis, shown before its acquisition window opens: the edit form of the
// new document's sample record, with a page each for the sample ("&Header"), the evaluation
// method ("&Method") and the instrument ("&Instrument"). Controls are bound to the fields of their
// record by name (field name + "Edit"). Accepting names the document, stores the controls and
// binds the document to its channel.
#include <functional>

#include "app/ui/EditForm.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace elx {

class TAcqData;
class TRecordControls;

class TAnalSetupForm : public TVXEditForm {
  Q_OBJECT

 public:
  // Binds the document to the channel its instrument names; false when no valid channel results.
  using TBindChannel = std::function<bool(TAcqData&)>;

  // A modal form on the document (which must outlive it); an empty `bindChannel` binds nothing.
  TAnalSetupForm(TAcqData& doc, TBindChannel bindChannel, QWidget* parent = nullptr);
  ~TAnalSetupForm() override;

  // "&OK" and "&Apply": takes the name from the file name box (asking before an existing file
  // is overwritten), stores the controls, binds the channel and opens the acquisition's
  // temporary files. False, after telling the operator, when the form must stay open.
  bool Accept();
  // There are edits not yet accepted.
  bool Edited() const;

  // All three pages; loading leaves a page with unapplied edits as it is.
  void StoreControls(int mode) override;
  void LoadControls(int mode) override;
  void SetEdited(bool on) override;

  // The buttons of the pages, as the operator presses them.
  void LoadMethodFrom();
  void SaveMethodTo();
  void ChooseCalibrationFile();
  void LoadInstrumentFrom();
  void SaveInstrumentTo();
  void BrowseDataLines();

  QTabWidget* Pages() const { return FPages; }
  QLineEdit* FileNameBox() const { return FFileName; }
  QComboBox* ChannelBox() const { return FChannel; }
  QPushButton* OkButton() const { return FOk; }
  QPushButton* ApplyButton() const { return FApply; }

 protected:
  void VXObjDestroyed() override;

 private:
  enum class TPage { Header, Method, Instrument };

  void Build();
  QWidget* BuildHeader();
  QWidget* BuildMethod();
  QWidget* BuildInstrument();
  void WatchEdits(QWidget* page, TPage which);
  void MarkEdited(TPage which);
  TRecordControls& PageControls(TPage which) const;
  void ReloadPage(TPage which);
  void LoadChannelBox();
  void StoreChannelBox();
  bool TakeNewName();
  void OpenTempFiles();
  // The question before leaving for another window with edits pending: false to stay.
  bool ApplyPendingFirst();
  void UpdateState();
  // Runs a button's action; an error is shown to the operator, never thrown into the event loop.
  void Guarded(const std::function<void()>& action);

  TAcqData* FDoc;
  TBindChannel FBindChannel;
  TRecordControls* FMethodControls = nullptr;
  TRecordControls* FInstrumentControls = nullptr;
  QTabWidget* FPages = nullptr;
  QGroupBox* FFileBox = nullptr;
  QLineEdit* FFileName = nullptr;
  QComboBox* FChannel = nullptr;
  QString FLoadedChannel;
  QPushButton *FOk = nullptr, *FApply = nullptr, *FParams = nullptr, *FLoadInstrument = nullptr;
  bool FLoading = false;
};

// Shows the set-up form modally on a new document; `onShow` runs once it is up (tests). True
// when it was closed with "&OK".
bool RunAnalSetup(TAcqData& doc, std::function<bool(TAcqData&)> bindChannel, QWidget* parent,
                  std::function<void(TAnalSetupForm&)> onShow = {});

}  // namespace elx
