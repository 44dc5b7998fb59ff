#pragma once
// The set-up windows of the shell: the directories ("Options") and the log set-up.
#include <QDialog>
#include <array>
#include <memory>

#include "app/Options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace elx {

// The five working directories with a preview of each as it resolves, and the environment
// variables; OK stores and resolves them, Cancel puts DataDir back.
class TDirectoriesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TDirectoriesDialog(QWidget* parent = nullptr);
  QLineEdit* Box(TDirectoryBox box) const { return FBoxes[size_t(box)]; }
  QLineEdit* PreviewBox(TDirectoryBox box) const { return FPreviews[size_t(box)]; }
  QListWidget* Variables() const { return FVariables; }

  void accept() override;
  void reject() override;

 private:
  void Show();

  TDirectoriesEdit FEdit;
  std::array<QLineEdit*, kDirectoryBoxCount> FBoxes{};
  std::array<QLineEdit*, kDirectoryBoxCount> FPreviews{};
  QListWidget* FVariables = nullptr;
};

// The period of the system log's files and the "Debug Log" switch (the option DebugLogging).
class TLogSetupDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TLogSetupDialog(QWidget* parent = nullptr);
  QComboBox* Period() const { return FPeriod; }
  QCheckBox* DebugLog() const { return FDebugLog; }

  void accept() override;

 private:
  QComboBox* FPeriod = nullptr;
  QCheckBox* FDebugLog = nullptr;
};

}  // namespace elx
