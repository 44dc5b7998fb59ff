// The set-up of a new analysis, offscreen: controls bound to the sample, method and instrument
// records, accepting (the name, the overwrite question, the channel), "&Apply", the page buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "app/ui/EditControls.h"
#include "chromatogram/AcqData.h"
#include "chromatogram/ui/AnalSetupForm.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/core/FakeWindows.h"

namespace elx {
namespace {

namespace fs = std::filesystem;
using test::TDocBuilder;

// Finds the form's descendant of type W by object name. A child that is missing, or is not a W,
// records a non-fatal failure carrying the name and yields null.
template <class W>
W* Control(QWidget& form, const char* name) {
  W* w = form.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The record browsers the form opened through the application's windows.
int Browsers(const test::TFakeWindows& w) {
  int n = 0;
  // rfind with position 0 is a prefix test: it counts each recorded call whose text starts with
  // "browser". The bool adds 0 or 1.
  for (const std::string& c : w.Calls) n += c.rfind("browser", 0) == 0;
  return n;
}

QString Text(QWidget& form, const char* name) {
  QWidget* w = Control<QWidget>(form, name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<TButtonEdit*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* k = qobject_cast<QCheckBox*>(w)) return k->isChecked() ? "True" : "False";
  return "<none>";
}

// A new document from a template whose records hold known values; its channel "Column A" gets
// one line "UV".
class AnalSetupFormTest : public test::TChromFixture {
 protected:
  // Routes prompts, file dialogs and browsers through the fake Win, and turns on user mode, which
  // hides the parameters button and lets a read-only instrument disable loading. It then saves a
  // template with known field values and opens it as a new document.
  void SetUp() override {
    TChromFixture::SetUp();
    Services().Windows = &Win;
    Services().Settings.UserMode = true;
    // The hook adds "UV" only to a document with no lines, so it can run more than once without
    // adding a second line.
    ChromOptions().LinesByDevices = [](TAcqData& d) {
      if (d.LineCount() == 0) d.AddLine("UV");
    };
    TDocBuilder b;
    Set(b.Sample(), TVXAObj::SampleName, std::string("Glycine std"));
    Set(b.Sample(), TVXAObj::MultiplyFactor, 2.0f);
    Set(b.Method(), TVXMObj::MinPeakHeight, 0.05f);
    Set(b.Method(), TVXMObj::UseNegativePeaks, true);
    Set(b.Instrument(), TVXIObj::ChannelName, std::string("Column A"));
    Set(b.Instrument(), TVXIObj::Column, std::string("C18"));
    Set(b.Instrument(), TVXIObj::Duration, 1200.0f);
    Set(b.Instrument(), TVXIObj::SequenceKind, TSequenceKind::skStandalone);
    Doc = std::make_unique<TAcqData>(b.Save(Path("run.VXT")), TDataFile::dmNew);
  }
  // The document goes first, while the fake windows are still installed. Win is finished next, and
  // the services pointer is cleared last so nothing later reaches the member after the fixture is
  // destroyed.
  void TearDown() override {
    Doc.reset();
    Win.Done();
    Services().Windows = nullptr;
    TChromFixture::TearDown();
  }
  // The binding callback counts its calls in Bound, checks that it got this fixture's document,
  // and returns ChannelValid, so each test decides whether binding succeeds. Showing the form and
  // processing events lays it out before any control is read.
  std::unique_ptr<TAnalSetupForm> Form() {
    auto form = std::make_unique<TAnalSetupForm>(*Doc, [this](TAcqData& d) {
      ++Bound;
      EXPECT_EQ(&d, Doc.get());
      return ChannelValid;
    });
    form->show();
    QApplication::processEvents();
    return form;
  }

  test::TFakeWindows Win;
  std::unique_ptr<TAcqData> Doc;
  int Bound = 0;
  bool ChannelValid = true;
};

TEST_F(AnalSetupFormTest, ThePagesShowTheirRecordsAndEveryBoundControlNamesAFieldOfItsOwnRecordOnly) {
  auto form = Form();
  QTabWidget* pages = form->Pages();
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "&Header");
  EXPECT_EQ(pages->tabText(1), "&Method");
  EXPECT_EQ(pages->tabText(2), "&Instrument");
  EXPECT_EQ(pages->currentIndex(), 0);

  EXPECT_EQ(Text(*form, "SampleNameEdit"), "Glycine std");
  // MultiplyFactor 2.0f is shown without trailing decimals.
  EXPECT_EQ(Text(*form, "MultiplyFactorEdit"), "2");
  EXPECT_EQ(Text(*form, "MinPeakHeightEdit"), "0.05");
  EXPECT_EQ(Text(*form, "MinPeakWidthEdit"), "0.17");  // 10 s shown in minutes
  EXPECT_EQ(Text(*form, "UseNegativePeaksEdit"), "True");
  EXPECT_EQ(Text(*form, "ColumnEdit"), "C18");
  // Duration 1200 is held in seconds and shown in minutes with two decimals: 1200 / 60 = 20.00.
  EXPECT_EQ(Text(*form, "DurationEdit"), "20.00");
  EXPECT_EQ(Text(*form, "SequenceKindEdit"), "Standalone");
  EXPECT_EQ(form->ChannelBox()->currentText(), "Column A");

  // The sample's controls are found anywhere in the form: a method or instrument control whose
  // name were also a sample field would be stored into the sample as well.
  struct Page {
    int Index;
    TVXObj* Record;
  };
  // Each page index is paired with the record that its controls must name fields of.
  const Page owned[] = {{0, &Doc->Sample()}, {1, &Doc->Method()}, {2, &Doc->Instrument()}};
  int bound = 0;
  for (const Page& p : owned) {
    for (QWidget* w : pages->widget(p.Index)->findChildren<QWidget*>()) {
      const QString name = w->objectName();
      if (!name.endsWith("Edit")) continue;
      // Strips the four-letter "Edit" suffix, e.g. "ColumnEdit" gives "Column". Names without it,
      // such as "FileNameBox", were skipped above.
      const std::string field = name.left(name.size() - 4).toStdString();
      SCOPED_TRACE(field);
      EXPECT_NE(p.Record->Fields().Find(field), nullptr);
      if (p.Record != &Doc->Sample()) {
        EXPECT_EQ(Doc->Sample().Fields().Find(field), nullptr);
      }
      ++bound;
    }
  }
  // Guards against the loop passing with nothing checked.
  EXPECT_GT(bound, 0);
}

// The last callback runs with the form shown and drives it. RunAnalSetup's result tells whether
// the setup was accepted.
TEST_F(AnalSetupFormTest, OkStoresEveryPageIntoItsRecordAndBindsTheChannel) {
  bool shown = false;
  const bool ok = RunAnalSetup(*Doc, [this](TAcqData&) { ++Bound; return true; }, nullptr, [&](TAnalSetupForm& f) {
    shown = true;
    Control<QLineEdit>(f, "SampleNameEdit")->setText("Alanine std");
    // The width is typed in minutes and stored in seconds: 2 × 60 = 120.
    Control<QLineEdit>(f, "MinPeakWidthEdit")->setText("2");
    Control<QCheckBox>(f, "CalcAmountsEdit")->setChecked(true);
    Control<QLineEdit>(f, "ColumnEdit")->setText("C8");
    // The kind is chosen by its shown text; "AAA" maps to skAAA.
    Control<QComboBox>(f, "SequenceKindEdit")->setCurrentText("AAA");
    f.OkButton()->click();
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ok);
  // OK binds the channel exactly once.
  EXPECT_EQ(Bound, 1);
  EXPECT_EQ(Get(Doc->Sample(), TVXAObj::SampleName), "Alanine std");
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::MinPeakWidth), 120.0f);
  EXPECT_TRUE(Get(Doc->Method(), TVXMObj::CalcAmounts));
  EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::Column), "C8");
  EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::SequenceKind), TSequenceKind::skAAA);
  // What was left alone keeps its exact value (no round trip through the shown text).
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::MinPeakHeight), 0.05f);
  // The new document writes into its temporary acquisition files from now on.
  ASSERT_NE(Doc->TempFiles, nullptr);
  // The temporary file is named from the data folder, the channel "Column A" and index 0.
  EXPECT_TRUE(fs::exists(TAcqTempFiles::FileName(ChromOptions().DataDir, "Column A", 0)));
}

TEST_F(AnalSetupFormTest, CancelLeavesTheRecordsAsTheyWere) {
  // No binder is given, since cancelling neither stores nor binds; temporary files are never
  // created.
  const bool ok = RunAnalSetup(*Doc, {}, nullptr, [](TAnalSetupForm& f) {
    Control<QLineEdit>(f, "SampleNameEdit")->setText("Alanine std");
    Control<QPushButton>(f, "CancelButton")->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(Get(Doc->Sample(), TVXAObj::SampleName), "Glycine std");
  EXPECT_EQ(Doc->TempFiles, nullptr);
}

// Every kind of control, on every page, makes "&Apply" available; applying stores and keeps the
// form open.
TEST_F(AnalSetupFormTest, ApplyIsEnabledByAnEditOnAnyPageAndStoresWithoutClosing) {
  struct Row {
    const char* Name;
    std::function<void(QWidget*)> Edit;
  };
  // Makes an edit action that types the given text into a line edit.
  const auto type = [](const char* text) { return [text](QWidget* w) { qobject_cast<QLineEdit*>(w)->setText(text); }; };
  // One row per kind of control across the three pages, including the name box and the channel
  // box, which are not "Edit" controls.
  const Row rows[] = {
      {"FileNameBox", type("run7")},
      {"SampleNameEdit", type("Alanine std")},
      {"DateTimeEdit", [](QWidget* w) { qobject_cast<TButtonEdit*>(w)->setText("2024-02-01 10:00:00"); }},
      {"CalibrationStandardEdit", [](QWidget* w) { qobject_cast<QCheckBox*>(w)->setChecked(true); }},
      {"BaseMaxDiffEdit", type("0.01")},
      {"UseNegativePeaksEdit", [](QWidget* w) { qobject_cast<QCheckBox*>(w)->setChecked(false); }},
      {"ColumnEdit", type("C8")},
      {"FlowRateUnitEdit", [](QWidget* w) { qobject_cast<QComboBox*>(w)->setCurrentIndex(1); }},
      {"ChannelNameBox", [](QWidget* w) { qobject_cast<QComboBox*>(w)->setCurrentIndex(1); }},
  };
  // Two channels to choose from.
  TVXFObj database;
  // A channel list record holding two channel records, "Column A" and "Column B".
  TVXObj* channels = database.Add(VXLID);
  for (const char* name : {"Column A", "Column B"}) Set(*channels->Add(VXNID), TVXNObj::ChannelName, std::string(name));
  // Each row gets a fresh form, so Apply starts disabled. Each apply goes through the binder,
  // turns Apply off and leaves the form open.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    auto form = Form();
    EXPECT_FALSE(form->ApplyButton()->isEnabled());
    row.Edit(Control<QWidget>(*form, row.Name));
    EXPECT_TRUE(form->Edited());
    EXPECT_TRUE(form->ApplyButton()->isEnabled());
    const int bound = Bound;
    form->ApplyButton()->click();
    EXPECT_EQ(Bound, bound + 1);
    EXPECT_FALSE(form->ApplyButton()->isEnabled());
    EXPECT_TRUE(form->isVisible());
  }
  // Applied values persist in Doc across the fresh forms: index 1 of the channel box is "Column
  // B", and the base difference typed earlier stays stored.
  EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::ChannelName), "Column B");
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::BaseMaxDiff), 0.01f);
}

TEST_F(AnalSetupFormTest, TheNameBoxNamesTheDocumentInTheDataFolderOnlyWhileItIsUnnamed) {
  auto form = Form();
  // An unnamed new document is called "NONAME_" plus its channel name plus ".VXF".
  EXPECT_NE(Doc->FileName().find("NONAME_Column A.VXF"), std::string::npos);
  ASSERT_FALSE(form->FileNameBox()->isHidden());
  // A blank box keeps the name.
  form->FileNameBox()->setText("   ");
  // A name of only spaces counts as blank; Accept still succeeds and the placeholder name remains.
  ASSERT_TRUE(form->Accept());
  EXPECT_NE(Doc->FileName().find("NONAME_"), std::string::npos);
  // Only the file part counts, and it gets ".VXF".
  form->FileNameBox()->setText("elsewhere/run7.txt");
  ASSERT_TRUE(form->Accept());
  // "elsewhere/run7.txt" loses its folder and extension and becomes run7.VXF in the data folder.
  EXPECT_EQ(Doc->FileName(), Path("run7.VXF"));
  // Once the document is named, the whole container of the name box is hidden.
  EXPECT_TRUE(form->FileNameBox()->parentWidget()->isHidden());
}

TEST_F(AnalSetupFormTest, AnExistingFileIsOverwrittenOnlyWhenTheOperatorSaysYes) {
  struct Row {
    const char* Trace;
    int Answer;
    bool Accepted;
  };
  // prNo refuses the overwrite and keeps the form open; prYes accepts and closes it.
  for (const Row& row : {Row{"no", prNo, false}, Row{"yes", prYes, true}}) {
    SCOPED_TRACE(row.Trace);
    // Written before every row so the target exists and the question is asked again.
    test::WriteBytes(Path("run8.VXF"), "old");
    auto form = Form();
    // Starting on the instrument page shows that a refusal moves back to page 0.
    form->Pages()->setCurrentIndex(2);
    form->FileNameBox()->setText("run8");
    Control<QLineEdit>(*form, "ColumnEdit")->setText("C8");
    // The exact question text is expected once, and the given answer is returned to it.
    Expect(TPromptKind::Confirmation, "File " + Path("run8.VXF") + " Exists. Overwrite?", row.Answer);
    form->OkButton()->click();
    EXPECT_EQ(form->isVisible(), !row.Accepted);
    if (row.Accepted) {
      EXPECT_EQ(Doc->FileName(), Path("run8.VXF"));
      EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::Column), "C8");
    } else {
      // Back on the first page with the name to change; nothing was stored.
      EXPECT_NE(Doc->FileName().find("NONAME_"), std::string::npos);
      EXPECT_EQ(form->Pages()->currentIndex(), 0);
      EXPECT_EQ(form->focusWidget(), form->FileNameBox());
      EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::Column), "C18");
      EXPECT_TRUE(form->ApplyButton()->isEnabled());
      // Refusing happens before binding, so the binder is never called and Apply stays available
      // for the pending edits.
      EXPECT_EQ(Bound, 0);
    }
  }
}

TEST_F(AnalSetupFormTest, WithoutAValidChannelTheFormStaysOpenWithTheMessage) {
  ChannelValid = false;
  auto form = Form();
  Control<QLineEdit>(*form, "SampleNameEdit")->setText("Alanine std");
  // The binder returns false, and the form reports it with this error.
  Expect(TPromptKind::Error, "No valid Instrument/Channel specified.");
  form->OkButton()->click();
  EXPECT_TRUE(form->isVisible());
  // The failed OK still called the binder once, but created no temporary files.
  EXPECT_EQ(Bound, 1);
  EXPECT_EQ(Doc->TempFiles, nullptr);
  // The channel is chosen again and OK goes through.
  ChannelValid = true;
  // The second OK binds again, now successfully, and stores the typed sample name.
  form->OkButton()->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(Get(Doc->Sample(), TVXAObj::SampleName), "Alanine std");
  EXPECT_NE(Doc->TempFiles, nullptr);
}

TEST_F(AnalSetupFormTest, ThePagesShowWhatBindingMadeOfTheRecords) {
  // Binding blanks the channel name and fails, so the test can see what the pages show afterwards.
  TAnalSetupForm form(*Doc, [](TAcqData& d) {
    Set(d.Instrument(), TVXIObj::ChannelName, std::string());  // no such channel
    return false;
  });
  form.show();
  Control<QLineEdit>(form, "ColumnEdit")->setText("C8");
  Expect(TPromptKind::Error, "No valid Instrument/Channel specified.");
  EXPECT_FALSE(form.Accept());
  // The channel box is reloaded from the record that binding changed, while the typed column
  // survives; Apply is off afterwards.
  EXPECT_EQ(form.ChannelBox()->currentText(), "");
  EXPECT_EQ(Text(form, "ColumnEdit"), "C8");
  EXPECT_FALSE(form.ApplyButton()->isEnabled());
}

TEST_F(AnalSetupFormTest, ComingBackToFrontKeepsWhatWasTypedOnAPage) {
  auto form = Form();
  Control<QLineEdit>(*form, "MinPeakHeightEdit")->setText("0.3");
  // Meanwhile the sample changed elsewhere; the form is activated again (after a message box).
  Set(Doc->Sample(), TVXAObj::SampleName, std::string("Serine std"));
  Set(Doc->Method(), TVXMObj::BaseMaxDiff, 0.02f);
  // A page holding a typed edit is not reloaded at all. The method page therefore keeps its old
  // shown base difference "0.005" rather than the new 0.02, while the untouched sample page shows
  // "Serine std".
  form->LoadControls(lmFull);
  EXPECT_EQ(Text(*form, "SampleNameEdit"), "Serine std");
  EXPECT_EQ(Text(*form, "MinPeakHeightEdit"), "0.3");
  EXPECT_EQ(Text(*form, "BaseMaxDiffEdit"), "0.005");
  EXPECT_TRUE(form->ApplyButton()->isEnabled());
}

TEST_F(AnalSetupFormTest, MethodFilesAreLoadedSavedAndChosenThroughTheFileDialogs) {
  TDocBuilder other;
  Set(other.Method(), TVXMObj::MinPeakHeight, 0.2f);
  const std::string source = other.Save(Path("other.VXF"));
  auto form = Form();
  Control<QLineEdit>(*form, "BaseMaxDiffEdit")->setText("0.01");
  // Saving takes the page as it is shown.
  Win.FileAnswers = {Path("saved.VXM")};
  // Saving first stores the shown page into the method, so the typed 0.01 reaches both the record
  // and the file, and the method then names the saved file.
  form->SaveMethodTo();
  EXPECT_EQ(Win.FileParams.back().Filter, "Method (*.VXM)|*.VXM");
  EXPECT_EQ(Win.FileParams.back().DefaultExt, ".VXM");
  ASSERT_TRUE(fs::exists(Path("saved.VXM")));
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::MethodFileName), Path("saved.VXM"));
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::BaseMaxDiff), 0.01f);
  EXPECT_NE(Text(*form, "MethodFileNameEdit"), "");
  {
    TVXFObj saved;
    saved.LoadFromFile(Path("saved.VXM"));
    TVXObj* m = nullptr;
    // The saved file must hold a method record carrying the typed value.
    ASSERT_TRUE(saved.FindDescendant(VXMID, 1, m));
    EXPECT_EQ(Get(*m, TVXMObj::BaseMaxDiff), 0.01f);
  }
  // Loading replaces the method and the page shows it.
  Control<QLineEdit>(*form, "MinPeakHeightEdit")->setText("0.7");
  Win.FileAnswers = {source};
  // Loading discards the typed 0.7, shows the source's 0.2, and records the source as the method's
  // template.
  form->LoadMethodFrom();
  EXPECT_EQ(Win.FileParams.back().Filter, "Template (*.VXT)|*.VXT|Data File (*.VXF)|*.VXF|Method (*.VXM)|*.VXM");
  EXPECT_EQ(Text(*form, "MinPeakHeightEdit"), "0.2");
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::MethodTemplate), source);
  // A calibration file: the method uses it from now on.
  Win.FileAnswers = {Path("cal.VXC")};
  form->ChooseCalibrationFile();
  EXPECT_EQ(Win.FileParams.back().Filter, "Data file (*.VXF)|*.VXF|Calibration file (*.VXC)|*.VXC");
  EXPECT_EQ(Text(*form, "UseCalibrationFileEdit"), "True");
  EXPECT_TRUE(Get(Doc->Method(), TVXMObj::UseCalibrationFile));
  // A cancelled dialog changes nothing.
  Win.FileAnswers = {std::nullopt};
  form->LoadMethodFrom();
  EXPECT_EQ(Text(*form, "MinPeakHeightEdit"), "0.2");
}

TEST_F(AnalSetupFormTest, InstrumentFilesAndTheReadOnlyInstrumentOfUserMode) {
  TDocBuilder other;
  Set(other.Instrument(), TVXIObj::Column, std::string("Amino 3"));
  Set(other.Instrument(), TVXIObj::ChannelName, std::string("Column B"));
  const std::string source = other.Save(Path("other.VXF"));
  auto form = Form();
  Win.FileAnswers = {source};
  form->LoadInstrumentFrom();
  EXPECT_EQ(Win.FileParams.back().Filter, "Template (*.VXT)|*.VXT|Data File (*.VXF)|*.VXF|Instrument (*.VXI)|*.VXI");
  // The load dialog starts in the current working directory.
  EXPECT_EQ(Win.FileParams.back().InitialDir, fs::current_path().string());
  EXPECT_EQ(Text(*form, "ColumnEdit"), "Amino 3");
  EXPECT_EQ(form->ChannelBox()->currentText(), "Column B");

  Control<QLineEdit>(*form, "ColumnEdit")->setText("Amino 4");
  Win.FileAnswers = {Path("inst.VXI")};
  form->SaveInstrumentTo();
  // The instrument filter is compared exactly, double space included.
  EXPECT_EQ(Win.FileParams.back().Filter, "Instrument  (*.VXI)|*.VXI");
  EXPECT_TRUE(fs::exists(Path("inst.VXI")));
  EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::InstrumentFileName), Path("inst.VXI"));
  EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::Column), "Amino 4");

  QPushButton* load = Control<QPushButton>(*form, "LoadInstrumentButton");
  EXPECT_TRUE(load->isEnabled());
  // A read-only instrument disables loading only in user mode; leaving user mode enables it again.
  Doc->Instrument().SetFlag(rfReadOnly, true);
  form->LoadControls(lmFull);
  EXPECT_FALSE(load->isEnabled());
  Services().Settings.UserMode = false;
  form->LoadControls(lmFull);
  EXPECT_TRUE(load->isEnabled());
}

TEST_F(AnalSetupFormTest, DataLinesAskToApplyPendingEditsFirst) {
  struct Row {
    const char* Trace;
    int Answer;
    bool Browsed;
    const char* Stored;
  };
  // Cancel neither stores nor browses. No browses without storing. Yes stores the typed column,
  // then browses.
  const Row rows[] = {
      {"cancel", prCancel, false, "C18"},
      {"no", prNo, true, "C18"},
      {"yes", prYes, true, "C8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Trace);
    // The column is reset because Doc persists across rows.
    Set(Doc->Instrument(), TVXIObj::Column, std::string("C18"));
    // Cleared so Browsers counts only this row's calls.
    Win.Calls.clear();
    auto form = Form();
    Control<QLineEdit>(*form, "ColumnEdit")->setText("C8");
    Expect(TPromptKind::Confirmation, "Apply current setup changes?", row.Answer);
    form->BrowseDataLines();
    EXPECT_EQ(Browsers(Win), row.Browsed ? 1 : 0);
    EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::Column), row.Stored);
  }
  // Nothing pending: no question.
  auto form = Form();
  Win.Calls.clear();
  form->BrowseDataLines();
  EXPECT_EQ(Browsers(Win), 1);
  // Browsing data lines gives the instrument a UDLSID child.
  EXPECT_NE(Doc->Instrument().FindChild(UDLSID), nullptr);
}

TEST_F(AnalSetupFormTest, ParametersAreForSetUpOnlyAndProgramAndHelpHaveNothingToOpen) {
  {
    auto form = Form();
    EXPECT_TRUE(Control<QPushButton>(*form, "ParamsButton")->isHidden());
    EXPECT_FALSE(Control<QPushButton>(*form, "ProgramButton")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(*form, "HelpButton")->isEnabled());
  }
  Services().Settings.UserMode = false;
  auto form = Form();
  QPushButton* params = Control<QPushButton>(*form, "ParamsButton");
  EXPECT_FALSE(params->isHidden());
  Control<QLineEdit>(*form, "SampleNameEdit")->setText("Alanine std");
  // Opening parameters first stores the pending sample edit, then opens one browser.
  params->click();
  EXPECT_EQ(Get(Doc->Sample(), TVXAObj::SampleName), "Alanine std");
  EXPECT_EQ(Browsers(Win), 1);
}

TEST_F(AnalSetupFormTest, RendersItsThreePages) {
  auto form = Form();
  form->resize(form->sizeHint());
  const char* names[] = {"header", "method", "instrument"};
  for (int i = 0; i < 3; ++i) {
    form->Pages()->setCurrentIndex(i);
    QApplication::processEvents();
    const QImage image = form->grab().toImage();
    // A width above 400 shows the page was laid out, not left empty.
    EXPECT_GT(image.width(), 400);
    // Screenshots are written only when ELX_SCREENSHOTS names a folder.
    if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty())
      image.save(dir + "/anal-setup-" + names[i] + ".png");
  }
}

}  // namespace
}  // namespace elx
