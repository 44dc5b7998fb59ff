/*
 * Helpers for field dialogs: one turns a "|"-separated save filter into name filters for a Qt file
 * dialog, one packs a color, and two small modal dialogs edit set bit masks and dates.
 */
#include "app/ui/FieldDialogs.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/ui/RecordText.h"

namespace elx {

// The parts are read two at a time, and a trailing description without a pattern is dropped. Each
// pattern is also added in lower case and upper case so the file dialog matches either. Example:
// "Calibration File (*.VXC)|*.VXC" gives "Calibration File (*.VXC) (*.VXC *.vxc)".
QStringList DialogNameFilters(const std::string& filter) {
  const QStringList parts = FromRecordText(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString t = p.trimmed();
      if (t.isEmpty()) continue;
      patterns << t;
      if (t.toLower() != t) patterns << t.toLower();
      if (t.toUpper() != t) patterns << t.toUpper();
    }
    patterns.removeDuplicates();
    out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out;
}

// Red goes in the low byte, green in the next, and blue in bits 16 to 23; each part is masked to 8
// bits. Example: (1, 2, 3) gives 0x030201.
uint32_t ColorFromRgb(int r, int g, int b) { return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16; }

bool EditSetDialog(QWidget* parent, const QString& title, const std::vector<std::string>& names, int64_t& value) {
  QDialog dialog(parent);
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("SetList"));
  // Only the first 64 names get a check box, one for each bit of the 64-bit value.
  for (size_t i = 0; i < names.size() && i < 64; ++i) {
    auto* item = new QListWidgetItem(FromRecordText(names[i]), list);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState((value >> i) & 1 ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Bits beyond the listed names keep their previous value.
  int64_t v = value;
  for (int i = 0; i < list->count(); ++i) {
    const int64_t bit = int64_t(1) << i;
    v = list->item(i)->checkState() == Qt::Checked ? (v | bit) : (v & ~bit);
  }
  value = v;
  return true;
}

bool EditDateDialog(QWidget* parent, const QString& title, bool date, bool time, QString& text) {
  // The format follows the flags; when neither flag is set, only the time is edited.
  const QString format = date && time ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                         : date       ? QStringLiteral("yyyy-MM-dd")
                                      : QStringLiteral("HH:mm:ss");
  QDialog dialog(parent);
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QDateTimeEdit(&dialog);
  edit->setObjectName(QStringLiteral("DateTimeEdit"));
  edit->setDisplayFormat(format);
  edit->setCalendarPopup(date);
  QDateTime value = QDateTime::fromString(text.trimmed(), format);
  // Text that does not parse in that format starts the editor at the current date and time.
  if (!value.isValid()) value = QDateTime::currentDateTime();
  edit->setDateTime(value);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  text = edit->dateTime().toString(format);
  return true;
}

}  // namespace elx
