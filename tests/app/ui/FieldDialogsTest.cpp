// The dialogs of record fields: filters, colours, the set check list and the date dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/ui/FieldDialogs.h"

namespace elx {
namespace {

// Each row pairs a filter of "description|patterns" pairs with the name filters expected: each
// pattern gains its other-case form ("*.VXM" adds "*.vxm", "*.txt" adds "*.TXT"), "*.*" stays
// single, a trailing description with no pattern after it is dropped, and an empty filter gives an
// empty list.
TEST(FieldDialogs, FiltersBecomeNameFiltersInBothCases) {
  struct Row {
    const char* name;
    std::string filter;
    QStringList expected;
  } rows[] = {
      {"one pair", "Method (*.VXM)|*.VXM", {"Method (*.VXM) (*.VXM *.vxm)"}},
      {"two patterns", "Data|*.DAT;*.txt", {"Data (*.DAT *.dat *.txt *.TXT)"}},
      {"all files", "Method|*.VXM|All|*.*", {"Method (*.VXM *.vxm)", "All (*.*)"}},
      {"dangling description", "Method|*.VXM|Odd", {"Method (*.VXM *.vxm)"}},
      {"empty", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DialogNameFilters(row.filter), row.expected);
  }
}

// ColorFromRgb puts red in the low byte and blue in the high one: red 0x12, green 0x34, blue 0x56
// gives 0x563412, and pure red 255 gives 0x0000FF.
TEST(FieldDialogs, ColoursAreKeptBlueGreenRed) {
  EXPECT_EQ(ColorFromRgb(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(ColorFromRgb(255, 0, 0), 0x0000FFu);
}

// Runs `act` on the dialog that opens next.
void OnNextDialog(std::function<void(QDialog&)> act) {
  // A zero-delay single shot fires only once the dialog's own modal loop is running, so act sees
  // the dialog that the call after OnNextDialog opened; a failed ASSERT here returns from this
  // lambda, not from the test.
  QTimer::singleShot(0, [act] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    act(*d);
  });
}

TEST(FieldDialogs, SetDialogTogglesTheBitsOfTheCheckedNames) {
  // Bit n stands for name n: 0b101 checks Red (bit 0) and Green (bit 2); unchecking Red and
  // checking Blue leaves bits 1 and 2, that is 0b110.
  int64_t value = 0b101;
  OnNextDialog([](QDialog& d) {
    auto* list = d.findChild<QListWidget*>("SetList");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->text(), "Blue");
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
    d.accept();
  });
  ASSERT_TRUE(EditSetDialog(nullptr, "Lines", {"Red", "Blue", "Green"}, value));
  EXPECT_EQ(value, 0b110);
  // Cancelled: the value stays.
  OnNextDialog([](QDialog& d) { d.reject(); });
  EXPECT_FALSE(EditSetDialog(nullptr, "Lines", {"Red", "Blue", "Green"}, value));
  EXPECT_EQ(value, 0b110);
}

TEST(FieldDialogs, DateDialogWritesTheFieldsFormat) {
  // With the fourth argument true the text holds the time to the second after the date; with it
  // false, accepting an unchanged dialog gives back just the date.
  QString text = "2026-12-13 08:30:00";
  OnNextDialog([](QDialog& d) {
    auto* edit = d.findChild<QDateTimeEdit*>("DateTimeEdit");
    EXPECT_EQ(edit->dateTime(), QDateTime(QDate(2026, 12, 13), QTime(8, 30)));
    edit->setDateTime(QDateTime(QDate(2027, 1, 2), QTime(9, 5, 7)));
    d.accept();
  });
  ASSERT_TRUE(EditDateDialog(nullptr, "Injection", true, true, text));
  EXPECT_EQ(text, "2027-01-02 09:05:07");
  text = "2026-12-13";
  OnNextDialog([](QDialog& d) { d.accept(); });
  ASSERT_TRUE(EditDateDialog(nullptr, "Day", true, false, text));
  EXPECT_EQ(text, "2026-12-13");
}

}  // namespace
}  // namespace elx
