#pragma once
// The dialogs of record fields: file, folder, colour, set (a check list over the value names)
// and date-time.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace elx {

// "Chromatograms|*.VXF;*.VXG|All|*.*" as the name filters of a file dialog; patterns are offered
// in both cases, because extensions are compared without case.
QStringList DialogNameFilters(const std::string& filter);

// Colours are kept as 0x00BBGGRR.
uint32_t ColorFromRgb(int r, int g, int b);

// One bit per name; false when cancelled.
bool EditSetDialog(QWidget* parent, const QString& title, const std::vector<std::string>& names, int64_t& value);

// Date and time as the field texts write them ("yyyy-mm-dd hh:nn:ss", either part alone);
// false when cancelled.
bool EditDateDialog(QWidget* parent, const QString& title, bool date, bool time, QString& text);

}  // namespace elx
