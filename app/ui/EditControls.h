#pragma once
// The rows of the generated record editor and the binding of its controls to the record's
// fields by name: a control named field name + "Edit" edits that field. The edit form and the
// edit panel share it.
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

class QPushButton;
class QToolButton;

namespace elx {

class TVXObj;
class TVXObjField;

// An edit box with a "..." button that opens the field's dialog.
class TButtonEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TButtonEdit(QWidget* parent = nullptr);
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }
  QString text() const { return FEdit->text(); }
  void setText(const QString& t) { FEdit->setText(t); }
  void SetReadOnly(bool on) { FEdit->setReadOnly(on); }
  std::function<void()> OnBrowse;

 signals:
  void Edited();

 private:
  QLineEdit* FEdit;
  QToolButton* FButton;
};

// Modes of loading and storing.
enum : int { lmFull = 1, lmFilesOnly = 2 };

class TRecordControls : public QObject {
  Q_OBJECT

 public:
  explicit TRecordControls(QWidget* container);

  TVXObj* Record() const { return FRecord; }
  // The record whose fields the controls show (not owned); remembers the document's directory.
  void SetRecord(TVXObj* rec);
  const std::string& DocumentDir() const { return FDocumentDir; }

  // Builds the rows of the record's type into the container (removing what was there) with OK
  // and Cancel, and "&Parameters" when `withParams` and the type holds child types.
  void Build(bool withParams);
  // Gives every button editor its browse handler.
  void ConnectBrowseHandlers();
  // Record to controls; clears the edited mark.
  void Load(int mode);
  // Controls to record, under the record's update lock; accepts a new record and announces 7307.
  // Clears the edited mark.
  void Store(int mode);
  bool Edited() const { return FEdited; }
  void SetEdited(bool on) { FEdited = on; }

  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }
  QPushButton* ParamsButton() const { return FParams; }
  // Finds the buttons by their roles among the container's children.
  void FindButtons();
  // The Enter key anywhere in the container acts as a click on OK; true when it did.
  bool ClickOkOnEnter(QEvent* e);

 private:
  void Watch(QWidget* control);
  static QString ControlText(QWidget* w);
  QString ShownFileName(TVXObjField& f);
  std::string FileBase(TVXObjField& f) const;
  void StoreFileName(TVXObjField& f, const QString& text);
  void BrowseFile(TVXObjField& f, TButtonEdit& editor);
  void BrowseFolder(TVXObjField& f, TButtonEdit& editor);
  void BrowseColor(TButtonEdit& editor);
  void BrowseSet(TVXObjField& f, TButtonEdit& editor);
  void BrowseDate(TVXObjField& f, TButtonEdit& editor);

  QWidget* FContainer;
  TVXObj* FRecord = nullptr;
  std::string FDocumentDir;
  bool FEdited = false;
  bool FLoading = false;
  QPointer<QPushButton> FOk, FCancel, FParams;
};

// Dialog results carried by the form's buttons (property "modalResult").
inline constexpr const char* kModalResultProperty = "modalResult";

}  // namespace elx
