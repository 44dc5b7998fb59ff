#pragma once
// The application's windows and the operator, played from a script for the tests of document
// operations and field dialogs: every call is recorded, every dialog and question takes the
// next scripted answer, and a dialog or question nobody expected fails the test.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/DocumentWindows.h"
#include "core/Services.h"
#include "core/VXObj.h"
#include "tests/core/TestTypes.h"

namespace elx::test {

class TFakeWindows : public IDocumentWindows {
 public:
  // What was called, in order: "main 7305", "restore", "editor TSTKEDIT", "form <caption>
  // modal", "form <caption> modeless", "browser modal", "save <name>", "open <name>",
  // "folder <name>", "color <value>", "set <value>".
  std::vector<std::string> Calls;
  // Answers of the main window by notification code (missing: 0).
  std::map<int, intptr_t> MainAnswers;
  bool ActiveModal = false;
  // Exported editors by name; looked-up names are kept.
  std::map<std::string, TExportedEditor, std::less<>> Editors;
  std::vector<std::string> LookedUp;
  int FormResult = mrOK;
  int BrowserResult = mrOK;
  // Scripted dialog answers: a value accepts it, nullopt cancels.
  std::deque<std::optional<std::string>> FileAnswers;
  std::deque<std::optional<std::string>> FolderAnswers;
  std::deque<std::optional<uint32_t>> ColorAnswers;
  std::deque<std::optional<int64_t>> SetAnswers;
  // What the dialogs were shown with.
  std::vector<TFileDialogParams> FileParams;
  std::vector<std::string> DialogTitles;
  std::vector<std::vector<std::string>> SetNames;

  intptr_t MainNotify(int code, TVXSender*) override {
    Calls.push_back("main " + std::to_string(code));
    auto it = MainAnswers.find(code);
    return it == MainAnswers.end() ? 0 : it->second;
  }
  bool ActiveFormIsModal() override { return ActiveModal; }
  void RestoreMaximisedChild() override { Calls.push_back("restore"); }
  TExportedEditor FindExportedEditor(std::string_view name) override {
    LookedUp.emplace_back(name);
    auto it = Editors.find(name);
    if (it == Editors.end()) return {};
    return [this, name = std::string(name), editor = it->second](TVXObj& rec) {
      Calls.push_back("editor " + name);
      return editor(rec);
    };
  }
  int OpenEditForm(TVXObj&, const std::string& caption, bool modal) override {
    Calls.push_back("form " + caption + (modal ? " modal" : " modeless"));
    return FormResult;
  }
  int OpenBrowser(TVXObj&, bool modal) override {
    Calls.push_back(modal ? "browser modal" : "browser modeless");
    return BrowserResult;
  }
  std::string FitCaption(const std::string& fileName) override { return "[" + fileName + "]"; }

  bool OpenFileDialog(const TFileDialogParams& p, std::string& name) override { return File("open", p, name); }
  bool SaveFileDialog(const TFileDialogParams& p, std::string& name) override { return File("save", p, name); }
  bool FolderDialog(const std::string& title, std::string& folder) override {
    Calls.push_back("folder " + folder);
    DialogTitles.push_back(title);
    return Take(FolderAnswers, folder, "folder");
  }
  bool ColorDialog(uint32_t& color) override {
    Calls.push_back("color " + std::to_string(color));
    return Take(ColorAnswers, color, "colour");
  }
  bool SetDialog(const std::string& title, const std::vector<std::string>& names, int64_t& value) override {
    Calls.push_back("set " + std::to_string(value));
    DialogTitles.push_back(title);
    SetNames.push_back(names);
    return Take(SetAnswers, value, "set");
  }

  // Every scripted answer was used.
  void Done() {
    EXPECT_TRUE(FileAnswers.empty()) << FileAnswers.size() << " file dialog answers left";
    EXPECT_TRUE(FolderAnswers.empty()) << FolderAnswers.size() << " folder dialog answers left";
    EXPECT_TRUE(ColorAnswers.empty()) << ColorAnswers.size() << " colour dialog answers left";
    EXPECT_TRUE(SetAnswers.empty()) << SetAnswers.size() << " set dialog answers left";
  }

 private:
  bool File(const std::string& kind, const TFileDialogParams& p, std::string& name) {
    Calls.push_back(kind + " " + name);
    FileParams.push_back(p);
    return Take(FileAnswers, name, kind + " file");
  }
  template <class T>
  static bool Take(std::deque<std::optional<T>>& answers, T& value, const std::string& what) {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected " << what << " dialog";
      return false;
    }
    std::optional<T> a = answers.front();
    answers.pop_front();
    if (!a) return false;
    value = *a;
    return true;
  }
};

// The operator's answers to questions, in order. A question must have the expected kind,
// buttons and exact text; an error message may be expected with any text.
class TScriptedPrompt {
 public:
  void Expect(TPromptKind kind, std::string text, TPromptButtons buttons, int answer) {
    FScript.push_back({kind, std::move(text), buttons, answer, false});
  }
  void ExpectError() { FScript.push_back({TPromptKind::Error, {}, TPromptButtons::OK, prOK, true}); }
  int Answer(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
    Asked.emplace_back(text);
    if (FScript.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return prCancel;
    }
    TStep s = FScript.front();
    FScript.pop_front();
    EXPECT_EQ(int(kind), int(s.Kind)) << text;
    if (!s.AnyText) {
      EXPECT_EQ(std::string(text), s.Text);
    }
    EXPECT_EQ(int(buttons), int(s.Buttons)) << text;
    return s.Answer;
  }
  void Done() {
    for (const TStep& s : FScript) ADD_FAILURE() << "never asked: " << (s.AnyText ? "(an error)" : s.Text);
    FScript.clear();
  }
  std::vector<std::string> Asked;

 private:
  struct TStep {
    TPromptKind Kind;
    std::string Text;
    TPromptButtons Buttons;
    int Answer;
    bool AnyText;
  };
  std::deque<TStep> FScript;
};

}  // namespace elx::test

namespace elx::test {

// Test types registered, scripted windows and operator installed, a temporary folder.
class TScriptedWindowsTest : public TRecordTest {
 protected:
  void SetUp() override {
    TRecordTest::SetUp();
    Services().Prompt = [this](TPromptKind k, std::string_view t, TPromptButtons b) { return Prompt.Answer(k, t, b); };
    Services().Windows = &Win;
  }
  void TearDown() override {
    Prompt.Done();
    Win.Done();
    Services().Windows = nullptr;
  }

  TTempDir Dir;
  TFakeWindows Win;
  TScriptedPrompt Prompt;
};

}  // namespace elx::test
