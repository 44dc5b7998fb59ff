// The prompt service of the program: message boxes, error boxes written to the event log, and
// the unattended form in which nothing waits for an operator.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/ui/PromptBox.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

// Clicks the button of the next message box that comes up; its text is kept.
void Click(QMessageBox::StandardButton button, QString* text) {
  // Polls every 10 ms because the box appears only after Ask has entered its own loop; the timer
  // stops and deletes itself on the first box it finds.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    *text = box->text();
    // The click is queued rather than made here, so it runs from the box's event loop after this
    // slot has returned.
    QMetaObject::invokeMethod(box, [box, button] { box->button(button)->click(); }, Qt::QueuedConnection);
  });
  poll->start(10);
}

// Only the Error prompt is logged, with the "ERR: " prefix, and counted in ErrorCount; the
// confirmation answered No leaves no log line.
TEST(PromptBoxes, AnErrorBoxIsWrittenToTheLogAndAQuestionIsNot) {
  test::TRecordingServices rec;
  TPromptBoxes prompts;
  prompts.Install();
  QString shown;
  Click(QMessageBox::Ok, &shown);
  EXPECT_EQ(Ask(TPromptKind::Error, "The file is empty: /d/run.VXF"), prOK);
  EXPECT_EQ(shown, "The file is empty: /d/run.VXF");
  Click(QMessageBox::No, &shown);
  EXPECT_EQ(Ask(TPromptKind::Confirmation, "Discard data?", TPromptButtons::YesNoCancel), prNo);
  EXPECT_EQ(rec.LogLines, std::vector<std::string>{"ERR: The file is empty: /d/run.VXF"});
  EXPECT_EQ(prompts.ErrorCount(), 1);
}

TEST(PromptBoxes, UnattendedNothingWaitsAndEveryAnswerChangesNothing) {
  test::TRecordingServices rec;
  TPromptBoxes prompts;
  prompts.Install();
  // Unattended, an error still goes to ShowError and the log; Yes/No answers No and Yes/No/Cancel
  // answers Cancel, each logged with its answer, while information returns OK and logs nothing.
  prompts.SetUnattended(true);
  std::vector<std::string> shown;
  prompts.ShowError = [&shown](const std::string& text) { shown.push_back(text); };
  EXPECT_EQ(Ask(TPromptKind::Error, "Not a record file: /d/notes.VXF"), prOK);
  EXPECT_EQ(Ask(TPromptKind::Confirmation, "Discard data?", TPromptButtons::YesNo), prNo);
  EXPECT_EQ(Ask(TPromptKind::Confirmation, "File modified, save changes? /d/a.VXF", TPromptButtons::YesNoCancel), prCancel);
  EXPECT_EQ(Ask(TPromptKind::Information, "Zero spectrum ViewLimit size"), prOK);
  EXPECT_EQ(shown, std::vector<std::string>{"Not a record file: /d/notes.VXF"});
  EXPECT_EQ(rec.LogLines, (std::vector<std::string>{"ERR: Not a record file: /d/notes.VXF", "Discard data? (answered No)",
                                                    "File modified, save changes? /d/a.VXF (answered Cancel)"}));
  EXPECT_EQ(prompts.ErrorCount(), 1);
}

TEST(PromptBoxes, TheServiceIsGoneWithIt) {
  {
    TPromptBoxes prompts;
    prompts.Install();
    EXPECT_TRUE(bool(Services().Prompt));
  }
  EXPECT_FALSE(bool(Services().Prompt));
}

}  // namespace
}  // namespace elx
