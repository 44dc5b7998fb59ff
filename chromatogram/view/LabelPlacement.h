#pragma once
// Where the peak labels of a plot go: each label where it is wanted, pushed down below what it
// would overprint while it still fits above its peak, or left out.
#include <optional>
#include <vector>

namespace elx {

// A box in pixels (rows grow downwards).
struct TLabelBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Overlaps(const TLabelBox& o) const {
    return Left < o.Right() && o.Left < Right() && Top < o.Bottom() && o.Top < Bottom();
  }
};

struct TLabelWish {
  TLabelBox Box;       // where the label would like to stand
  int LowestBottom = 0;  // its bottom may go down to here (the top of its peak), no further
};

struct TLabelPlacementInput {
  std::vector<TLabelWish> Labels;  // in order of importance: the first ones are placed first
  std::vector<TLabelBox> Keep;     // boxes no label may overprint (a header, a caption)
  int Gap = 0;                     // free pixels kept between a label and what it was moved below
};

// One entry per label: the box it is drawn in, or none when it is left out. Greedy: each label
// in turn stands where it wants, or below the box it would overprint (again and again), as long
// as its bottom stays at LowestBottom or above.
std::vector<std::optional<TLabelBox>> PlaceLabels(const TLabelPlacementInput& in);

}  // namespace elx
