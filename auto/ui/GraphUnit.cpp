/*
 * Registers the GRAPH unit's drawing procedures, each forwarding to the paint window. The getter
 * is stored in a shared pointer captured by every lambda and called on each call, so the window is
 * only fetched once a script draws. Colors pass through ScriptColor: low byte red, then green,
 * then blue. Update repaints at once and processes pending Qt events, so drawing shows while the
 * script keeps running.
 */
#include "auto/ui/GraphUnit.h"

#include <QCoreApplication>
#include <memory>

#include "auto/ui/PaintForm.h"
#include "platform/pascal/Pascal.h"

namespace elx {

namespace {

constexpr const char* kUnit = "GRAPH";

int Arg(const pas::TPasCall& call, size_t i) { return int(call.Int(i)); }

}  // namespace

void RegisterGraphUnit(pas::TPasEngine& engine, std::function<TPaintForm&()> paintWindow) {
  auto window = std::make_shared<std::function<TPaintForm&()>>(std::move(paintWindow));
  // The engine reference is only used here, during registration; every procedure is registered
  // under unit GRAPH.
  auto add = [&engine](const char* declaration, pas::THostFunction fn) { engine.AddFunction(declaration, std::move(fn), kUnit); };

  add("procedure ShowPaintWindow(x,y : integer)",
      [window](pas::TPasCall& c) { (*window)().ShowPaint(Arg(c, 0), Arg(c, 1)); });
  // Example: Clear($FF) fills with red and Clear($FF0000) with blue, since ScriptColor reads the
  // low byte as red.
  add("procedure Clear(Color: Integer);", [window](pas::TPasCall& c) { (*window)().Clear(ScriptColor(c.Int(0))); });
  add("procedure Update;", [window](pas::TPasCall&) {
    (*window)().RepaintNow();
    // Lets the window handle its events mid-run, between the script's statement-hook pauses.
    QCoreApplication::processEvents();
  });
  add("procedure Line(x1,y1,x2,y2,color: Integer);", [window](pas::TPasCall& c) {
    (*window)().Line(Arg(c, 0), Arg(c, 1), Arg(c, 2), Arg(c, 3), ScriptColor(c.Int(4)));
  });
  add("procedure Circle(x,y,r,color: Integer);", [window](pas::TPasCall& c) {
    (*window)().Circle(Arg(c, 0), Arg(c, 1), Arg(c, 2), ScriptColor(c.Int(3)));
  });
  add("procedure Rectangle(x1,y1,x2,y2,color: Integer);", [window](pas::TPasCall& c) {
    (*window)().Rectangle(Arg(c, 0), Arg(c, 1), Arg(c, 2), Arg(c, 3), ScriptColor(c.Int(4)));
  });
  add("procedure FilledRectangle(x1,y1,x2,y2,color: Integer);", [window](pas::TPasCall& c) {
    (*window)().FilledRectangle(Arg(c, 0), Arg(c, 1), Arg(c, 2), Arg(c, 3), ScriptColor(c.Int(4)));
  });
  add("procedure HidePaintWindow;", [window](pas::TPasCall&) { (*window)().hide(); });
}

}  // namespace elx
