#pragma once
// The panel of a chromatogram window whose acquisition waits for its start mark: "&Run" starts
// at once, "&Stop" gives up.
#include <QFrame>
#include <functional>

class QPushButton;

namespace elx {

class TRunPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TRunPanel(QWidget* parent);
  QPushButton* RunButton() const { return FRun; }
  QPushButton* StopButton() const { return FStop; }
  std::function<void()> OnRun, OnStop;

 private:
  QPushButton* FRun;
  QPushButton* FStop;
};

}  // namespace elx
