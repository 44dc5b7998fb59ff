/*
 * Implements the read-only text window, its context menu, and a find dialog that searches the
 * window's plain text. FindInText is a pure function over a string and the caret's selection
 * bounds; FindNext feeds it the cursor and selects the match it returns. Copy and print act on the
 * whole text or on the selection. Print errors go to the log and to an error box.
 */
#include "app/ui/TextWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/RawPrint.h"
#include "core/Services.h"

namespace elx {

namespace {

bool IsSeparator(QChar c) {
  static const QString kSeparators = QStringLiteral("\t\n\r !\"'(),.:;?[]{");
  return kSeparators.contains(c);
}

bool MatchesAt(const QString& text, const QString& what, int at, bool matchCase) {
  for (int k = 0; k < what.size(); ++k) {
    // Never reads past the end, because callers only pass positions where at + what.size() <=
    // text.size().
    const QChar a = text[at + k], b = what[k];
    if (matchCase ? a != b : a.toUpper() != b.toUpper()) return false;
  }
  return true;
}

bool WholeWordAt(const QString& text, int at, int length) {
  // Bounds are checked first, so text[at - 1] and text[at + length] are only read inside the
  // string.
  return (at == 0 || IsSeparator(text[at - 1])) && (at + length == text.size() || IsSeparator(text[at + length]));
}

}  // namespace

int FindInText(const QString& text, const QString& what, int selectionStart, int selectionEnd,
               const TFindOptions& options) {
  const int n = int(text.size()), m = int(what.size());
  // An empty pattern or one longer than the text never matches.
  if (m == 0 || m > n) return -1;
  // A match that is not a whole word is passed over and the search goes on.
  auto accept = [&](int at) {
    return MatchesAt(text, what, at, options.MatchCase) && (!options.WholeWord || WholeWordAt(text, at, m));
  };
  if (options.Down) {
    // Down starts at the selection end, so the selected match itself is skipped. For "abcabc",
    // "bc" and selectionEnd 3, at 3 "ab" fails and at 4 matches.
    for (int at = std::max(0, selectionEnd); at + m <= n; ++at)
      if (accept(at)) return at;
  } else {
    // Up only takes matches that end at or before selectionStart. For "abcabc", "bc" and
    // selectionStart 5 the search starts at 3; "bc" at 4 would end at 6 and is skipped, so the
    // result is 1.
    for (int at = std::min(selectionStart, n) - m; at >= 0; --at)
      if (accept(at)) return at;
  }
  return -1;
}

TTextWindow::TTextWindow(const QString& caption, const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
  setWindowTitle(caption);
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setPlainText(text);
}

bool TTextWindow::FindNext(const QString& what, const TFindOptions& options) {
  const QTextCursor c = textCursor();
  const QString text = toPlainText();
  // With no selection, both bounds are the caret position.
  const int at = FindInText(text, what, c.selectionStart(), c.hasSelection() ? c.selectionEnd() : c.position(), options);
  if (at < 0) return false;
  QTextCursor found(document());
  found.setPosition(at);
  // The anchor stays at the match start, so the whole match is selected and the next Down search
  // starts after it.
  found.setPosition(at + int(what.size()), QTextCursor::KeepAnchor);
  setTextCursor(found);
  setFocus();
  return true;
}

void TTextWindow::CopyAll() {
  // Selecting everything shows the operator what was copied.
  selectAll();
  QApplication::clipboard()->setText(toPlainText());
}

// selectedText marks line breaks with U+2029; they are turned back into line feeds.
void TTextWindow::CopySelected() { QApplication::clipboard()->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n')); }

void TTextWindow::Print(const QString& text) {
  try {
    RawPrinter().PrintRaw(std::string(), windowTitle().toStdString(), text.toUtf8().toStdString());
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: ") + e.what());
    Ask(TPromptKind::Error, e.what());
  }
}

void TTextWindow::PrintAll() { Print(toPlainText()); }

void TTextWindow::PrintSelected() { Print(textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n')); }

void TTextWindow::ShowFind() {
  auto* d = new TFindDialog(this);
  // Each opening makes a new dialog, and closing frees it.
  d->setAttribute(Qt::WA_DeleteOnClose);
  // Puts the dialog's right edge at the window's top-right corner.
  d->move(mapToGlobal(rect().topRight()) - QPoint(d->sizeHint().width(), 0));
  d->show();
}

void TTextWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(tr("&Find"), this, &TTextWindow::ShowFind);
  menu.addAction(tr("&Copy All"), this, &TTextWindow::CopyAll);
  menu.addAction(tr("Copy &Selected"), this, &TTextWindow::CopySelected);
  menu.addAction(tr("&Print All"), this, &TTextWindow::PrintAll);
  menu.addAction(tr("Prin&t Selected"), this, &TTextWindow::PrintSelected);
  menu.exec(event->globalPos());
}

TFindDialog::TFindDialog(TTextWindow* window) : QDialog(window) {
  setWindowTitle(tr("Find"));
  FWhat = new QLineEdit;
  FMatchCase = new QCheckBox(tr("Match &case"));
  FWholeWord = new QCheckBox(tr("Match &whole word only"));
  auto* direction = new QGroupBox(tr("Direction"));
  FUp = new QRadioButton(tr("&Up"));
  auto* down = new QRadioButton(tr("&Down"));
  down->setChecked(true);
  auto* dirLayout = new QHBoxLayout(direction);
  dirLayout->addWidget(FUp);
  dirLayout->addWidget(down);
  auto* next = new QPushButton(tr("&Find Next"));
  next->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(next, &QPushButton::clicked, this, [this, window] {
    // The braced values fill Down, MatchCase and WholeWord in that order; Down is true unless Up
    // is checked.
    window->FindNext(FWhat->text(), {!FUp->isChecked(), FMatchCase->isChecked(), FWholeWord->isChecked()});
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FWhat);
  layout->addWidget(FMatchCase);
  layout->addWidget(FWholeWord);
  layout->addWidget(direction);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(next);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

}  // namespace elx
