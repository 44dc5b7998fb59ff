#include "chromatogram/view/LabelPlacement.h"

namespace elx {

std::vector<std::optional<TLabelBox>> PlaceLabels(const TLabelPlacementInput& in) {
  std::vector<std::optional<TLabelBox>> out;
  out.reserve(in.Labels.size());
  std::vector<TLabelBox> taken = in.Keep;
  for (const TLabelWish& wish : in.Labels) {
    TLabelBox box = wish.Box;
    std::optional<TLabelBox> placed;
    // Every move goes strictly down, below one of the taken boxes: at most one move per box.
    for (size_t moves = 0; moves <= taken.size(); ++moves) {
      if (box.Bottom() > wish.LowestBottom) break;
      const TLabelBox* hit = nullptr;
      for (const TLabelBox& t : taken)
        if (box.Overlaps(t) && (!hit || t.Bottom() > hit->Bottom())) hit = &t;
      if (!hit) {
        placed = box;
        break;
      }
      box.Top = hit->Bottom() + in.Gap;
    }
    if (placed) taken.push_back(*placed);
    out.push_back(placed);
  }
  return out;
}

}  // namespace elx
