#include "auto/ui/PaintForm.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace elx {

namespace {

// The largest side of the picture a script can ask for.
constexpr int kMaxSide = 8192;

// The box of two corners in any order; right and bottom are outside, as the drawing calls of
// the scripts' original platform had them.
QRect Box(int x1, int y1, int x2, int y2) {
  return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

}  // namespace

QColor ScriptColor(int64_t color) {
  const auto c = uint32_t(color);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TPaintForm::TPaintForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Paint Form"));
  setObjectName(QStringLiteral("PaintForm"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The program ends with its main window, whether a picture is shown or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  FPicture = QImage(200, 200, QImage::Format_RGB32);
  FPicture.fill(Qt::white);
  resize(FPicture.size());
}

void TPaintForm::ShowPaint(int width, int height) {
  width = std::clamp(width, 1, kMaxSide);
  height = std::clamp(height, 1, kMaxSide);
  if (FPicture.size() != QSize(width, height)) {
    QImage resized(width, height, QImage::Format_RGB32);
    resized.fill(Qt::white);
    QPainter p(&resized);
    p.drawImage(0, 0, FPicture);
    p.end();
    FPicture = std::move(resized);
  }
  resize(width, height);
  show();
  RepaintNow();
}

void TPaintForm::RepaintNow() {
  if (isVisible()) repaint();
}

void TPaintForm::Clear(QColor color) { FPicture.fill(color); }

void TPaintForm::Line(int x1, int y1, int x2, int y2, QColor color) {
  FPen = color;
  QPainter p(&FPicture);
  p.setPen(FPen);
  p.drawLine(x1, y1, x2, y2);
}

void TPaintForm::Circle(int x, int y, int r, QColor color) {
  FPen = color;
  QPainter p(&FPicture);
  p.setPen(FPen);
  p.setBrush(Qt::NoBrush);
  const QRect box = Box(x - r, y - r, x + r, y + r);
  // The outline lies on the box's border pixels.
  p.drawEllipse(box.adjusted(0, 0, -1, -1));
}

void TPaintForm::Rectangle(int x1, int y1, int x2, int y2, QColor color) {
  FPen = color;
  const QRect box = Box(x1, y1, x2, y2);
  QPainter p(&FPicture);
  p.fillRect(box, FBrush);
  p.setPen(FPen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(box.adjusted(0, 0, -1, -1));
}

void TPaintForm::FilledRectangle(int x1, int y1, int x2, int y2, QColor color) {
  FBrush = color;
  QPainter p(&FPicture);
  p.fillRect(Box(x1, y1, x2, y2), FBrush);
}

void TPaintForm::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), palette().window());
  p.drawImage(0, 0, FPicture);
}

}  // namespace elx
