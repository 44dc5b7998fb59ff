#pragma once
// The script windows' tests: a scripts folder, the operator's scripted answers, events processed
// while scripts run, and the application log recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <filesystem>
#include <string>
#include <vector>

#include "auto/ui/ScriptWindows.h"
#include "core/Services.h"
#include "tests/TestUtil.h"
#include "tests/core/FakeWindows.h"

namespace elx::test {

class TScriptUiFixture : public ::testing::Test {
 protected:
  TScriptUiFixture() : FServices(Services()) {
    Services().Log = [this](std::string_view line) { LogLines.emplace_back(line); };
    Services().Prompt = [this](TPromptKind k, std::string_view t, TPromptButtons b) { return Prompt.Answer(k, t, b); };
    Services().ProcessEvents = [] { QApplication::processEvents(); };
    std::filesystem::create_directories(ScriptsDir);
  }
  void TearDown() override { Prompt.Done(); }

  // A script file in the scripts folder (Windows-1252 bytes).
  std::string Script(const std::string& name, const std::string& bytes) {
    const std::string path = ScriptsDir + name;
    WriteBytes(path, bytes);
    return path;
  }
  TScriptWindowsSetup WindowsSetup() {
    TScriptWindowsSetup s;
    s.ScriptsDir = [this] { return ScriptsDir; };
    s.ActiveChannel = [] { return nullptr; };
    return s;
  }
  static QStringList Lines(const QPlainTextEdit* pane) {
    return pane->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // Keeps a picture for the reader when ELX_SCREENSHOTS names a folder.
  static void Keep(const QImage& image, const QString& name) {
    if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) image.save(dir + "/" + name);
  }

  TTempDir Dir;
  std::string ScriptsDir = (Dir.Path() / "Scripts").string() + "/";
  TScriptedPrompt Prompt;
  std::vector<std::string> LogLines;

 private:
  TScopedServices FServices;
};

}  // namespace elx::test
