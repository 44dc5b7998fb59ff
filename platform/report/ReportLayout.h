#pragma once
// The layout of a banded report: a page with bands, and on the bands the components that print
// text, field values, system values, pictures and rules. Plain data, no Qt: the layout file
// (ReportLayout.cpp) is read into it and written back from it, and the engine (Report.h) turns it
// into pages.
//
// Units: positions, sizes, margins and pen widths are millimetres; font sizes are points.
// A component's position is relative to the top left corner of its band's printable area (the
// page's left margin, the band's top).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elx::report {

enum class TBandKind {
  bkPageHeader,    // top of every page
  bkTitle,         // once, at the start of the report
  bkColumnHeader,  // above the detail rows, repeated on every page that carries them
  bkDetail,        // once per data row
  bkSummary,       // once, after the last row
  bkPageFooter,    // bottom of every page
};

enum class TComponentKind {
  ckLabel,        // static text (Caption)
  ckDataField,    // the value(s) of a named field (Field, defaults to the component's name)
  ckSystemField,  // Caption with [Page], [Pages], [Date], [Time] replaced at generation
  ckImage,        // a picture supplied by name (Picture, defaults to the component's name)
  ckShape,        // a line or a frame (Shape)
};

enum class THAlign { haLeft, haCenter, haRight };
enum class TVAlign { vaTop, vaCenter, vaBottom };
enum class TShapeKind { skHLine, skVLine, skRectangle };
enum class TOrientation { orPortrait, orLandscape };

// 0xRRGGBB; nullopt where "none" is allowed (no fill).
using TColor = unsigned;

struct TFontSetup {
  std::string name = "DejaVu Sans";
  double size = 9;  // points
  bool bold = false;
  bool italic = false;
};

struct TComponent {
  std::string name;
  TComponentKind kind = TComponentKind::ckLabel;
  double left = 0, top = 0, width = 0, height = 0;
  TFontSetup font;
  THAlign align = THAlign::haLeft;
  TVAlign valign = TVAlign::vaCenter;
  TColor color = 0x000000;              // text and pen
  std::optional<TColor> fill;           // background of the component's box
  std::string caption;                  // label text; system field template
  std::string field;                    // data field: the field shown (empty: the name)
  std::string picture;                  // image: the picture shown (empty: the name)
  bool keepAspect = true;               // image: scaled without distortion
  TShapeKind shape = TShapeKind::skHLine;
  double penWidth = 0.3;                // shape

  // The field or picture this component shows.
  const std::string& Source() const;
};

struct TBand {
  std::string name;
  TBandKind kind = TBandKind::bkDetail;
  double height = 0;
  std::optional<TColor> fill;
  std::vector<TComponent> components;
};

struct TPageSetup {
  std::string size = "A4";  // A4, A5, A3, Letter, Legal
  TOrientation orientation = TOrientation::orPortrait;
  double marginLeft = 15, marginTop = 12, marginRight = 15, marginBottom = 12;

  // The paper in millimetres, turned for landscape.
  double PaperWidth() const;
  double PaperHeight() const;
  double ContentWidth() const { return PaperWidth() - marginLeft - marginRight; }
};

struct TReportLayout {
  std::string name;  // the report object's name
  std::string title;  // the document's title (PDF metadata, print job)
  TPageSetup page;
  std::vector<TBand> bands;  // in file order; at most one band of each kind

  const TBand* FindBand(TBandKind kind) const;
  // Component by name, compared without case, in any band.
  const TComponent* FindComponent(std::string_view name) const;
  TComponent* FindComponent(std::string_view name);
};

// Limits on what a layout file may hold; a file beyond them is refused.
struct TLayoutLimits {
  static constexpr std::size_t kMaxFileBytes = 1 << 20;
  static constexpr std::size_t kMaxLineLength = 4096;
  static constexpr std::size_t kMaxNameLength = 64;
  static constexpr std::size_t kMaxStringLength = 1024;
  static constexpr std::size_t kMaxComponentsPerBand = 500;
  static constexpr double kMaxMillimetres = 2000;
  static constexpr double kMaxFontSize = 200;
};

struct TLayoutError {
  int line = 0;  // 1-based; 0 when the whole text is at fault
  std::string message;
  // "line N: message" (or the message alone for line 0).
  std::string Text() const;
};

// The outcome of reading a layout: the layout, or the first error found.
struct TLayoutResult {
  std::optional<TReportLayout> layout;
  TLayoutError error;
  bool ok() const { return layout.has_value(); }
};

// Reads a layout file's text. Never throws for bad input; every fault is an error with its line.
TLayoutResult ParseReportLayout(std::string_view text);
// The text form of a layout; ParseReportLayout reads it back to the same layout.
std::string WriteReportLayout(const TReportLayout& layout);

// Names used in the file for the enumerations.
std::string_view BandKindName(TBandKind kind);

// Case-insensitive comparison of ASCII names (field, component and picture names).
bool SameName(std::string_view a, std::string_view b);

}  // namespace elx::report
