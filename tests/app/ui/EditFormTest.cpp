// The generated record editor, the edit panel and the form's rules, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/ui/AppWindows.h"
#include "app/ui/ChildNotify.h"
#include "app/ui/EditControls.h"
#include "app/ui/EditForm.h"
#include "app/ui/EditPanel.h"
#include "app/ui/MainForm.h"
#include "app/ui/RecordTable.h"
#include "core/DocumentOps.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "records/Chromatogram.h"
#include "records/Devices.h"
#include "records/Register.h"

namespace elx {
namespace {

template <class W>
W* Control(QWidget& container, const char* name) {
  return container.findChild<W*>(QString::fromLatin1(name));
}

// A document with one peak whose window (stored in seconds, shown in minutes) does not show
// exactly: 10 s is "0.17".
class EditFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRecordTypes();
    Peaks = Doc.Add(VXAID)->Add(VXPID);
    Peak = static_cast<TVXPRObj*>(Peaks->Add(VXPRID));
    Set(*Peak, TVXPRObj::PeakName, std::string("Glycine"));
    Set(*Peak, TVXPRObj::Window, 10.0f);
    Doc.SetModified(false);
  }
  TVXFObj Doc;
  TVXObj* Peaks = nullptr;
  TVXPRObj* Peak = nullptr;
};

TEST_F(EditFormTest, RowsFollowTheTypesEditList) {
  TVXEditForm form(*Peak, true);
  form.Activated();
  // One editor per field of the edit list, named after the field.
  for (const char* name : {"PeakNameEdit", "GroupNameEdit", "WindowEdit", "XEdit", "WidthEdit", "DataNameEdit"})
    EXPECT_NE(Control<QLineEdit>(form, name), nullptr) << name;
  EXPECT_NE(Control<QCheckBox>(form, "InternalStandardEdit"), nullptr);
  EXPECT_EQ(Control<QWidget>(form, "Y1Edit"), nullptr);  // not in the edit list
  EXPECT_EQ(Control<QLineEdit>(form, "PeakNameEdit")->text(), "Glycine");
  EXPECT_EQ(Control<QLineEdit>(form, "WindowEdit")->text(), "0.17");
  EXPECT_FALSE(Control<QLineEdit>(form, "WidthEdit")->isEnabled());  // not editable
  EXPECT_TRUE(Control<QLineEdit>(form, "PeakNameEdit")->isEnabled());
  ASSERT_NE(Control<QPushButton>(form, "OKBtn"), nullptr);
  EXPECT_EQ(Control<QPushButton>(form, "OKBtn")->text(), "&OK");
  EXPECT_EQ(Control<QPushButton>(form, "CancelBtn")->text(), "&Cancel");
  EXPECT_EQ(Control<QPushButton>(form, "ParamsBtn"), nullptr);  // a peak holds no children
  EXPECT_TRUE(Peak->HasState(osInEditForm));
  // ELX_SCREENSHOTS=DIR keeps a picture of the form for a look.
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) {
    form.resize(form.sizeHint());
    form.grab().save(dir + "/edit-form.png");
  }
}

// An enumeration's box lists its values as the field shows them, in and out of user mode, so
// that the current value is chosen and another one chosen is stored.
TEST_F(EditFormTest, EnumerationBoxShowsAndStoresTheValueInEitherMode) {
  for (bool userMode : {true, false}) {
    SCOPED_TRACE(userMode);
    TVXServices s = Services();
    s.Settings.UserMode = userMode;
    TScopedServices scope(std::move(s));
    TVXFObj db;
    TVXObj* dev = db.Add(VXDID)->Add(VXDRID);
    Set(*dev, TVXDRObj::DeviceMode, TDeviceMode::dmPasive);
    TVXEditForm form(*dev, true);
    form.Activated();
    auto* box = Control<QComboBox>(form, "DeviceModeEdit");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), userMode ? "Pasive" : "dmPasive");
    box->setCurrentIndex(box->findText(userMode ? "ExtDev" : "dmExtDev"));
    form.StoreControls(0);
    EXPECT_EQ(Get(*dev, TVXDRObj::DeviceMode), TDeviceMode::dmExtDev);
  }
}

TEST_F(EditFormTest, CaptionNamesTheTypeTheDocumentsFolderAndFile) {
  Doc.SetFileName("/data/run1.VXF");
  TVXEditForm form(*Peak, true);
  form.Activated();
  EXPECT_EQ(form.windowTitle().toStdString(), "Peak (/data/) run1.VXF");
}

TEST_F(EditFormTest, ModalOkStoresTheChangedFieldsAndMarksTheDocumentModified) {
  TVXEditForm form(*Peak, true);
  form.SetModal(true);
  QTimer::singleShot(0, &form, [&form] {
    QLineEdit* name = Control<QLineEdit>(form, "PeakNameEdit");
    name->clear();
    QTest::keyClicks(name, "Alanine");
    Control<QCheckBox>(form, "InternalStandardEdit")->setChecked(true);
    Control<QPushButton>(form, "OKBtn")->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(Get(*Peak, TVXPRObj::PeakName), "Alanine");
  EXPECT_TRUE(Get(*Peak, TVXPRObj::InternalStandard));
  // The window the operator did not touch keeps its value: "0.17" is not stored back as 10.2 s.
  EXPECT_EQ(Get(*Peak, TVXPRObj::Window), 10.0f);
  EXPECT_TRUE(Doc.Modified());
}

TEST_F(EditFormTest, EnterActsAsOkAndANonModalFormGoesAway) {
  TMainForm main;
  main.show();
  auto* form = new TVXEditForm(*Peak, true);
  QMdiSubWindow* sub = main.ClientArea()->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TVXEditForm> alive(form);
  sub->show();
  QLineEdit* amount = Control<QLineEdit>(*form, "AmountEdit");
  amount->setText("2.5");
  QTest::keyClick(amount, Qt::Key_Return);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Get(*Peak, TVXPRObj::Amount), 2.5f);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(Peak->UserCount(), 0);
  EXPECT_FALSE(Peak->HasState(osInEditForm));
}

TEST_F(EditFormTest, CancelOnANewRecordRemovesIt) {
  TVXObj* fresh = Peaks->Add(VXPRID);
  fresh->SetState(osNew, true);
  ASSERT_EQ(Peaks->Count(), 2);
  auto* form = new TVXEditForm(*fresh, true);
  form->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TVXEditForm> alive(form);
  form->show();
  Control<QPushButton>(*form, "CancelBtn")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Peaks->Count(), 1);
  EXPECT_EQ(Peaks->Child(0), Peak);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(EditFormTest, FormFollowsItsRecord) {
  auto* form = new TVXEditForm(*Peak, true);
  form->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TVXEditForm> alive(form);
  form->show();
  // Changes from elsewhere show unless the operator is editing.
  Set(*Peak, TVXPRObj::PeakName, std::string("Serine"));
  EXPECT_EQ(Control<QLineEdit>(*form, "PeakNameEdit")->text(), "Serine");
  Control<QLineEdit>(*form, "GroupNameEdit")->setText("basic");
  Set(*Peak, TVXPRObj::PeakName, std::string("Valine"));
  EXPECT_EQ(Control<QLineEdit>(*form, "PeakNameEdit")->text(), "Serine");
  // Asked whether an editor is open, the form answers and comes to front.
  EXPECT_EQ(Peak->UsersNotify(vxnIsEditorOpen, Peak), 1);
  // The record goes away: so does its form.
  Peaks->DeleteChild(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(EditFormTest, RecordTableEditsInPlaceAndFollowsItsRecord) {
  TRecordTable table;
  table.SetContainer(Peaks);
  ASSERT_EQ(table.rowCount(), 1);
  int nameColumn = -1, amountColumn = -1, areaColumn = -1;
  for (int c = 0; c < table.columnCount(); ++c) {
    const QString h = table.horizontalHeaderItem(c)->text();
    if (h == "Name") nameColumn = c;
    if (h == "Amount") amountColumn = c;
    if (h == "Area") areaColumn = c;
  }
  ASSERT_GE(nameColumn, 0);
  ASSERT_GE(amountColumn, 0);
  ASSERT_GE(areaColumn, 0);
  EXPECT_EQ(table.item(0, nameColumn)->text(), "Glycine");
  EXPECT_FALSE(table.item(0, areaColumn)->flags() & Qt::ItemIsEditable);  // computed, not edited
  table.item(0, nameColumn)->setText("Serine");
  EXPECT_EQ(Get(*Peak, TVXPRObj::PeakName), "Serine");
  // A text that is no number: the operator is told, the field and the cell keep the value.
  std::vector<std::string> told;
  TVXServices s = Services();
  s.Prompt = [&told](TPromptKind, std::string_view text, TPromptButtons) {
    told.emplace_back(text);
    return int(prOK);
  };
  TScopedServices scoped(s);
  table.item(0, amountColumn)->setText("many");
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(Get(*Peak, TVXPRObj::Amount), 0.0f);
  EXPECT_EQ(table.item(0, amountColumn)->text(), "0");
  // Records added elsewhere show up; selecting rows marks the records.
  Peaks->Add(VXPRID);
  EXPECT_EQ(table.rowCount(), 2);
  table.selectRow(1);
  EXPECT_TRUE(Peaks->Child(1)->HasFlags(rfSelected));
  EXPECT_FALSE(Peaks->Child(0)->HasFlags(rfSelected));
}

// A child window of the main window that keeps every edit form open on OK.
class TKeepOpen : public QWidget, public IChildNotify {
 public:
  int Asked = 0;
  int Notify(int code, const void*) override {
    if (code != vxnEditFormOK) return 0;
    ++Asked;
    return 1;
  }
};

TEST_F(EditFormTest, TheMainWindowMayKeepAModalFormOpen) {
  TMainForm main;
  auto* keeper = new TKeepOpen;
  main.ClientArea()->addSubWindow(keeper)->show();
  TAppWindows windows(&main);
  TVXServices s = Services();
  s.Windows = &windows;
  TScopedServices scoped(s);
  TVXEditForm form(*Peak, true);
  form.SetModal(true);
  QTimer::singleShot(0, &form, [&form] {
    Control<QLineEdit>(form, "PeakNameEdit")->setText("Alanine");
    Control<QPushButton>(form, "OKBtn")->click();
    EXPECT_TRUE(form.isVisible());
    Control<QPushButton>(form, "CancelBtn")->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_EQ(keeper->Asked, 1);
  EXPECT_EQ(Get(*Peak, TVXPRObj::PeakName), "Glycine");
}

// The way the operator gets there: the record's editor opened through the application's windows.
TEST_F(EditFormTest, EditModalOpensTheGeneratedDialogAndOkChangesTheRecord) {
  TMainForm main;
  main.show();
  main.InstallWindows();
  Doc.SetFileName("/data/run1.VXF");
  QString caption;
  QTimer::singleShot(0, [&caption] {
    auto* form = qobject_cast<TVXEditForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    caption = form->windowTitle();
    QLineEdit* name = Control<QLineEdit>(*form, "PeakNameEdit");
    name->setText("Alanine");
    Control<QPushButton>(*form, "OKBtn")->click();
  });
  EXPECT_EQ(EditModal(*Peak), mrOK);
  EXPECT_EQ(Get(*Peak, TVXPRObj::PeakName), "Alanine");
  EXPECT_TRUE(Doc.Modified());
  EXPECT_EQ(caption.toStdString(), "Peak (/data/) run1.VXF");
  EXPECT_EQ(Peak->UserCount(), 0);  // the form is gone
  // Not modal: a child window of the main window, which a second Edit brings to front.
  EXPECT_EQ(Edit(*Peak), 1);
  ASSERT_EQ(main.ClientArea()->subWindowList().size(), 1);
  EXPECT_EQ(Edit(*Peak), mrCancel);
  EXPECT_EQ(main.ClientArea()->subWindowList().size(), 1);
}

TEST_F(EditFormTest, EditPanelStoresOnOkAndLoadsAgainOnCancel) {
  TVXObjEditPanel panel;
  panel.SetRecord(Peak);
  panel.show();
  EXPECT_EQ(Control<QPushButton>(panel, "ParamsBtn"), nullptr);
  QLineEdit* name = Control<QLineEdit>(panel, "PeakNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText("Lysine");
  Control<QPushButton>(panel, "CancelBtn")->click();
  EXPECT_EQ(name->text(), "Glycine");
  name->setText("Lysine");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(Get(*Peak, TVXPRObj::PeakName), "Lysine");
  EXPECT_EQ(Peak->UsersNotify(vxnIsEditorOpen, Peak), 1);
  // Another record: rows of its type.
  panel.SetRecord(Peaks);
  EXPECT_EQ(Control<QLineEdit>(panel, "PeakNameEdit"), nullptr);
  EXPECT_EQ(Peak->UserCount(), 0);
  panel.SetRecord(Peak);
  Peaks->DeleteChild(0);
  EXPECT_EQ(panel.Record(), nullptr);
}

}  // namespace
}  // namespace elx

namespace elx {
namespace {

TEST(MainFormEdit, CutCopyAndPasteGoToTheFocusedControlOfTheActiveChild) {
  TMainForm main;
  main.show();
  auto* child = new QWidget;
  auto* edit = new QLineEdit(child);
  QMdiSubWindow* sub = main.ClientArea()->addSubWindow(child);
  sub->show();
  main.ClientArea()->setActiveSubWindow(sub);
  edit->setText("Glycine");
  edit->setFocus();
  QApplication::clipboard()->clear();
  EXPECT_EQ(main.ClipboardCommands(), 0);  // nothing selected, nothing to paste
  edit->selectAll();
  EXPECT_EQ(main.ClipboardCommands(), kCanCut | kCanCopy);
  EXPECT_TRUE(main.SendEditCommand("copy"));
  EXPECT_EQ(QApplication::clipboard()->text(), "Glycine");
  EXPECT_TRUE(main.SendEditCommand("cut"));
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(main.ClipboardCommands(), kCanPaste);
  EXPECT_TRUE(main.SendEditCommand("paste"));
  EXPECT_EQ(edit->text(), "Glycine");
  // A child that takes no such command.
  edit->clearFocus();
  child->setFocus();
  EXPECT_FALSE(main.SendEditCommand("paste"));
  EXPECT_EQ(main.ClipboardCommands(), 0);
}

// A window that answers for itself which clipboard commands it can carry out.
class TPasteOnly : public QWidget, public IChildNotify {
 public:
  int Notify(int code, const void*) override { return code == kClipboardCommands ? kCanPaste : 0; }
};

TEST(MainFormEdit, AChildWithoutAnEditBoxIsAsked) {
  TMainForm main;
  main.show();
  QMdiSubWindow* sub = main.ClientArea()->addSubWindow(new TPasteOnly);
  sub->show();
  main.ClientArea()->setActiveSubWindow(sub);
  EXPECT_EQ(main.ClipboardCommands(), kCanPaste);
}

}  // namespace
}  // namespace elx
