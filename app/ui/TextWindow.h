#pragma once
// The text window: a plain text shown to the operator (the environment, the notice file, ...),
// read-only, which can be searched, copied and printed raw.
#include <QDialog>
#include <QPlainTextEdit>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace elx {

struct TFindOptions {
  bool Down = true;
  bool MatchCase = false;
  bool WholeWord = false;
};

// The next match of `what` in `text` from the caret (down: from `selectionEnd` on; up: ending
// before `selectionStart`); -1 when there is none. Without MatchCase characters are compared in
// upper case. A whole word must have one of the separators (tab, line feed, carriage return,
// blank and ! " ' ( ) , . : ; ? [ ] {) or the text's end on either side.
int FindInText(const QString& text, const QString& what, int selectionStart, int selectionEnd,
               const TFindOptions& options);

class TTextWindow : public QPlainTextEdit {
  Q_OBJECT

 public:
  TTextWindow(const QString& caption, const QString& text, QWidget* parent = nullptr);

  // The find dialog's "Find Next": selects the next match; false when there is none.
  bool FindNext(const QString& what, const TFindOptions& options);
  void CopyAll();
  void CopySelected();
  void PrintAll();
  void PrintSelected();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Print(const QString& text);
  void ShowFind();
};

// The find dialog of a text window.
class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindDialog(TTextWindow* window);

 private:
  QLineEdit* FWhat = nullptr;
  QCheckBox* FMatchCase = nullptr;
  QCheckBox* FWholeWord = nullptr;
  QRadioButton* FUp = nullptr;
};

}  // namespace elx
