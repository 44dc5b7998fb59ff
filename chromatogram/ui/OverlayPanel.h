#pragma once
// The overlay manager of a chromatogram window: the shown documents and their data lines, where
// the operator activates or closes documents, activates lines, hides lines and changes their
// colours.
#include <QFrame>

namespace elx {

class TSpectrumForm;

class TOverlayPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TOverlayPanel(TSpectrumForm& form, QWidget* parent = nullptr);
  // Asks for a rebuild after the current event (every change of the list goes through here).
  void RequestUpdate();
  // Rebuilds the rows from the window's documents now.
  void Update();
  bool Rebuilding() const { return FRebuilding > 0; }

 private:
  TSpectrumForm& FForm;
  int FRebuilding = 0;
  bool FPending = false;
};

}  // namespace elx
