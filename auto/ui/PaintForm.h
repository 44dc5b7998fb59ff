#pragma once
// The paint window of the scripts' GRAPH unit: an off-screen picture that scripts draw on and
// that the window paints at its top left corner.
#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QWidget>

namespace elx {

// A colour as scripts give it: 0x00BBGGRR, red in the low byte.
QColor ScriptColor(int64_t color);

class TPaintForm : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintForm(QWidget* parent = nullptr);

  // The client area becomes `width` by `height` (the picture too, keeping what it holds; each
  // side 1 to 8192); the window is shown and repainted.
  void ShowPaint(int width, int height);
  // Draws the picture on the screen now.
  void RepaintNow();

  // Drawing on the picture; it shows on the next repaint. Lines and outlines take the pen, which
  // takes each call's colour; rectangles are filled with the current brush (white at first,
  // the colour of the last filled rectangle after one).
  void Clear(QColor color);
  void Line(int x1, int y1, int x2, int y2, QColor color);
  void Circle(int x, int y, int r, QColor color);
  void Rectangle(int x1, int y1, int x2, int y2, QColor color);
  void FilledRectangle(int x1, int y1, int x2, int y2, QColor color);

  const QImage& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FPicture;
  QColor FPen = Qt::black;
  QColor FBrush = Qt::white;
};

}  // namespace elx
