/*
 * Builds the two set-up dialogs. The directories dialog mirrors a TDirectoriesEdit: each keystroke
 * in a directory box goes into the edit, and Show refreshes every preview and the variable list.
 * OK or Cancel is passed on to the edit before the dialog closes. The log dialog reads the current
 * log period and debug switch when it is built, and on OK writes both back and applies the
 * options.
 */
#include "app/ui/SetupDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ExeLog.h"

namespace elx {

namespace {

QDialogButtonBox* OkCancel(QDialog* d) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  // The "&" marks the Alt-key mnemonic of each button.
  buttons->button(QDialogButtonBox::Ok)->setText(QObject::tr("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QObject::tr("&Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// Treats the std::string as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TDirectoriesDialog::TDirectoriesDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Options"));
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  // The table sets the order of the form rows. Each box value also indexes FBoxes and FPreviews,
  // and Show reads all kDirectoryBoxCount previews, so every box must be listed here.
  const std::pair<TDirectoryBox, QString> boxes[] = {
      {TDirectoryBox::Templates, tr("Templates")}, {TDirectoryBox::Data, tr("Data")},
      {TDirectoryBox::Methods, tr("Methods")},     {TDirectoryBox::Programs, tr("Programs")},
      {TDirectoryBox::Sequences, tr("Sequences")},
  };
  for (const auto& [box, caption] : boxes) {
    auto* edit = new QLineEdit(Q(FEdit.Text(box)));
    auto* preview = new QLineEdit;
    preview->setReadOnly(true);
    preview->setFrame(false);
    form->addRow(caption, edit);
    // An unlabelled read-only row under each box shows how that directory resolves.
    form->addRow(QString(), preview);
    FBoxes[size_t(box)] = edit;
    FPreviews[size_t(box)] = preview;
    // textEdited fires only on user input, not on setText, so filling the boxes never writes back
    // into the edit.
    connect(edit, &QLineEdit::textEdited, this, [this, box](const QString& text) {
      FEdit.SetText(box, text.toStdString());
      Show();
    });
  }
  FVariables = new QListWidget;
  form->addRow(tr("Environment Variables"), FVariables);
  form->addRow(new QLabel(tr("Restart program if you change directories")));
  tabs->addTab(page, tr("Directories"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(OkCancel(this));
  // Fills the previews and variables once before the dialog is first shown.
  Show();
}

void TDirectoriesDialog::Show() {
  for (size_t i = 0; i < kDirectoryBoxCount; ++i) FPreviews[i]->setText(Q(FEdit.Preview(TDirectoryBox(i))));
  FVariables->clear();
  for (const std::string& v : FEdit.Variables()) FVariables->addItem(Q(v));
}

void TDirectoriesDialog::accept() {
  // The edit stores the values before the dialog closes.
  FEdit.Ok();
  QDialog::accept();
}

void TDirectoriesDialog::reject() {
  FEdit.Cancel();
  QDialog::reject();
}

TLogSetupDialog::TLogSetupDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Log setup"));
  auto* form = new QFormLayout;
  FPeriod = new QComboBox;
  // The item index is cast to TFileNameTimeKind both ways, so this order must match that enum's
  // values.
  FPeriod->addItems({tr("Infinity"), tr("Year"), tr("Month"), tr("Day"), tr("Hour")});
  FDebugLog = new QCheckBox(tr("Debug Log"));
  form->addRow(tr("Log file period"), FPeriod);
  form->addRow(FDebugLog);
  // The values as they are now, each time the window opens.
  if (TExeLog* log = SystemLog()) FPeriod->setCurrentIndex(int(log->FileNameTimeKind()));
  FDebugLog->setChecked(Options().DebugLogging);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

void TLogSetupDialog::accept() {
  if (TExeLog* log = SystemLog()) log->SetFileNameTimeKind(TFileNameTimeKind(FPeriod->currentIndex()));
  Options().DebugLogging = FDebugLog->isChecked();
  // Called after DebugLogging is stored so that the new value takes effect.
  ApplyOptions();
  QDialog::accept();
}

}  // namespace elx
