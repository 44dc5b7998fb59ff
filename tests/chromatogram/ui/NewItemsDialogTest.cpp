// The New Items dialog, offscreen: default templates made and listed per page, the remembered
// choice of each page, OK only with a selection, double click, cancelling.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "app/Options.h"
#include "chromatogram/Templates.h"
#include "chromatogram/ui/NewItemsDialog.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

// Collects every item's text in row order, so a comparison checks both which templates are listed
// and the order they appear in.
QStringList Texts(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
  return out;
}

// Gives an empty string when nothing is selected; otherwise the first selected item. A test can
// then tell an empty selection apart from a wrong one.
QString SelectedText(const QListWidget& list) {
  const QList<QListWidgetItem*> s = list.selectedItems();
  return s.isEmpty() ? QString() : s.front()->text();
}

class NewItemsDialogTest : public test::TChromFixture {
 protected:
  void SetUp() override {
    TChromFixture::SetUp();
    // The remembered choice of each page lives in the global options, so they are reset here and
    // again in TearDown. Otherwise a choice saved by one test would decide another test's
    // preselection.
    Options() = TOptions{};
    // Ends in a slash because template names are appended to it by plain concatenation, as in
    // Templates + name.
    Templates = Dir.Path().string() + "/Templates/";
    std::filesystem::create_directories(Templates);
  }
  void TearDown() override {
    Options() = TOptions{};
    TChromFixture::TearDown();
  }
  // The dialog as ChooseNewItem shows it; `act` must close it.
  std::optional<TNewItem> Choose(bool devMode, const std::function<void(TNewItemsDialog&)>& act) {
    // Records that the show callback ran. If ChooseNewItem returned without showing any dialog,
    // the test fails instead of passing vacuously.
    bool shown = false;
    auto result = ChooseNewItem(nullptr, Templates, devMode, [&](QDialog& d) {
      shown = true;
      auto* dialog = qobject_cast<TNewItemsDialog*>(&d);
      // A dialog of another type is rejected so that its modal loop ends and the test cannot hang.
      if (!dialog) {
        ADD_FAILURE() << "not the New Items dialog";
        d.reject();
        return;
      }
      act(*dialog);
      // The action must close the dialog. One left open is reported and then rejected, for the
      // same reason.
      if (d.isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        d.reject();
      }
    });
    EXPECT_TRUE(shown);
    return result;
  }
  std::string Templates;
};

TEST_F(NewItemsDialogTest, DefaultTemplatesAreMadeAndEachPageListsItsTemplates) {
  // By the expectations below, the two names ending in "seq" in either case go to the Sequence
  // page and Amino.VXT goes to the Analysis page.
  for (const char* name : {"Amino.VXT", "AAA_Seq.VXT", "gradient seq.vxt"}) CreateTemplate(Templates + name, "");
  // A file that is not a template must appear on neither page.
  test::WriteBytes(Templates + "readme.txt", "not a template");
  std::optional<TNewItem> chosen = Choose(false, [&](TNewItemsDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "New Items (" + Templates + ")");
    EXPECT_EQ(d.Pages()->tabText(0), "&Analysis");
    EXPECT_EQ(d.Pages()->tabText(1), "&Sequence");
    EXPECT_EQ(d.Pages()->currentIndex(), 0);
    // Besides Amino.VXT, the Analysis page holds the four default templates the dialog writes when
    // not in device mode, listed alphabetically.
    EXPECT_EQ(Texts(*d.AnalysisList()), (QStringList{"Amino.VXT", "Empty.VXT", "FromFile.VXT", "PasiveDefaultTemplate.VXT",
                                                     "VexnetDefaultTemplate.VXT"}));
    EXPECT_EQ(Texts(*d.SequenceList()), (QStringList{"AAA_Seq.VXT", "gradient seq.vxt"}));
    // Nothing remembered yet: the first item of each page.
    EXPECT_EQ(SelectedText(*d.AnalysisList()), "Amino.VXT");
    EXPECT_EQ(SelectedText(*d.SequenceList()), "AAA_Seq.VXT");
    if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) d.grab().save(dir + "/new-items.png");
    // Row 3 of the Analysis list above is PasiveDefaultTemplate.VXT: rows 0 to 2 are Amino, Empty
    // and FromFile.
    d.AnalysisList()->setCurrentRow(3);
    d.OkButton()->click();
  });
  ASSERT_TRUE(chosen);
  EXPECT_FALSE(chosen->Sequence);
  EXPECT_EQ(chosen->Caption, "PasiveDefaultTemplate.VXT");
  // OK remembers only the shown page's choice; the sequence choice stays empty.
  EXPECT_EQ(Options().DefAnalTemplate, "PasiveDefaultTemplate.VXT");
  EXPECT_EQ(Options().DefAnalSeq, "");
  EXPECT_TRUE(std::filesystem::exists(Templates + "VexnetDefaultTemplate.VXT"));
}

TEST_F(NewItemsDialogTest, AnotherDeviceModeOffersNoNetworkTemplate) {
  // In device mode the network default template is neither listed nor written to the folder.
  Choose(true, [](TNewItemsDialog& d) {
    EXPECT_EQ(Texts(*d.AnalysisList()), (QStringList{"Empty.VXT", "FromFile.VXT", "PasiveDefaultTemplate.VXT"}));
    d.reject();
  });
  EXPECT_FALSE(std::filesystem::exists(Templates + "VexnetDefaultTemplate.VXT"));
}

TEST_F(NewItemsDialogTest, EachPageShowsTheItemLastChosenOnItAndRemembersItsOwn) {
  for (const char* name : {"A_SEQ.VXT", "B_SEQ.VXT"}) CreateTemplate(Templates + name, "");
  Options().DefAnalTemplate = "FromFile.VXT";
  Options().DefAnalSeq = "B_SEQ.VXT";
  std::optional<TNewItem> chosen = Choose(false, [](TNewItemsDialog& d) {
    EXPECT_EQ(SelectedText(*d.AnalysisList()), "FromFile.VXT");
    EXPECT_EQ(SelectedText(*d.SequenceList()), "B_SEQ.VXT");
    // Switching to the Sequence page makes OK confirm from that page, which is why the result has
    // Sequence set.
    d.Pages()->setCurrentIndex(1);
    d.SequenceList()->setCurrentRow(0);
    d.OkButton()->click();
  });
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->Sequence);
  EXPECT_EQ(chosen->Caption, "A_SEQ.VXT");
  EXPECT_EQ(Options().DefAnalSeq, "A_SEQ.VXT");
  EXPECT_EQ(Options().DefAnalTemplate, "FromFile.VXT");

  // A remembered template that is gone: the first item.
  Options().DefAnalTemplate = "Deleted.VXT";
  // With no user templates here, Empty.VXT is the Analysis page's first row, so it is the
  // fall-back.
  Choose(false, [](TNewItemsDialog& d) {
    EXPECT_EQ(SelectedText(*d.AnalysisList()), "Empty.VXT");
    d.reject();
  });
}

TEST_F(NewItemsDialogTest, OkNeedsASelectionOnTheShownPageAndADoubleClickConfirms) {
  // No sequence templates: the sequence page has nothing to choose.
  std::optional<TNewItem> chosen = Choose(false, [](TNewItemsDialog& d) {
    // The Analysis page opens with its first item selected, so OK starts enabled.
    EXPECT_TRUE(d.OkButton()->isEnabled());
    d.Pages()->setCurrentIndex(1);
    EXPECT_FALSE(d.OkButton()->isEnabled());
    d.accept();  // Enter with OK disabled
    // An accept refused while OK is disabled leaves the dialog open.
    EXPECT_TRUE(d.isVisible());
    d.Pages()->setCurrentIndex(0);
    EXPECT_TRUE(d.OkButton()->isEnabled());
    d.AnalysisList()->clearSelection();
    EXPECT_FALSE(d.OkButton()->isEnabled());
    // A double click on an item selects and confirms it.
    QListWidget* list = d.AnalysisList();
    // Row 1 is FromFile.VXT: with no user templates, the list is Empty, FromFile, Pasive, Vexnet.
    QListWidgetItem* item = list->item(1);
    const QPoint at = list->visualItemRect(item).center();
    // The selection was cleared just above; this click selects the row again before the double
    // click confirms it and closes the dialog.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  });
  ASSERT_TRUE(chosen);
  EXPECT_FALSE(chosen->Sequence);
  EXPECT_EQ(chosen->Caption, "FromFile.VXT");
}

TEST_F(NewItemsDialogTest, CancellingChoosesNothingAndRemembersNothing) {
  Options().DefAnalTemplate = "Empty.VXT";
  std::optional<TNewItem> chosen = Choose(false, [](TNewItemsDialog& d) {
    d.AnalysisList()->setCurrentRow(0);
    d.findChild<QPushButton*>("CancelButton")->click();
  });
  EXPECT_FALSE(chosen);
  // Selecting row 0 and then cancelling leaves the remembered template as it was.
  EXPECT_EQ(Options().DefAnalTemplate, "Empty.VXT");
}

TEST_F(NewItemsDialogTest, ATemplateFolderThatCannotBeWrittenIsReportedAndListsWhatItHas) {
  // The parent folder "missing" was never created, so the default templates cannot be written
  // there. An error prompt is expected, and the dialog shows an empty list with OK disabled.
  Templates = Dir.Path().string() + "/missing/Templates/";
  Expect(TPromptKind::Error, "");
  std::optional<TNewItem> chosen = Choose(false, [](TNewItemsDialog& d) {
    EXPECT_EQ(d.AnalysisList()->count(), 0);
    EXPECT_FALSE(d.OkButton()->isEnabled());
    d.reject();
  });
  EXPECT_FALSE(chosen);
}

}  // namespace
}  // namespace elx
