// Peak labels placed so that they do not overprint each other or the header.
#include <gtest/gtest.h>

#include "chromatogram/view/LabelPlacement.h"

namespace elx {
namespace {

// A turned label 12 pixels wide and 60 high at the top of a plot, over a peak whose top is at
// `apexY`.
TLabelWish Label(int centreX, int apexY) {
  return {{centreX - 6, 10, 12, 60}, std::max(70, apexY - 4)};
}

TEST(LabelPlacement, LabelsThatWouldCollideAreMovedDownOrLeftOut) {
  struct Row {
    const char* name;
    std::vector<TLabelWish> labels;
    std::vector<TLabelBox> keep;
    std::vector<std::optional<int>> tops;  // the top each label is drawn at; none: left out
  };
  const Row rows[] = {
      {"apart: each where it wants", {Label(100, 300), Label(200, 300)}, {}, {10, 10}},
      {"side by side without overlap", {Label(100, 300), Label(112, 300)}, {}, {10, 10}},
      {"overlapping, room above the second peak: below the first",
       {Label(100, 300), Label(105, 300)}, {}, {10, 72}},
      {"overlapping, the second peak too tall to go below: left out",
       {Label(100, 300), Label(105, 100)}, {}, {10, std::nullopt}},
      {"three in a cluster: stacked while there is room",
       {Label(100, 400), Label(104, 400), Label(108, 400)}, {}, {10, 72, 134}},
      {"under the header: below it", {Label(100, 300)}, {{50, 15, 300, 30}}, {47}},
      {"under the header, no room above the peak: left out", {Label(100, 80)}, {{50, 15, 300, 30}}, {std::nullopt}},
      {"a label left out takes no room", {Label(100, 300), Label(105, 80), Label(110, 300)}, {}, {10, std::nullopt, 72}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto placed = PlaceLabels({row.labels, row.keep, 2});
    EXPECT_EQ(placed.size(), row.labels.size());
    for (size_t i = 0; i < placed.size() && i < row.tops.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(placed[i].has_value(), row.tops[i].has_value());
      if (placed[i] && row.tops[i]) {
        EXPECT_EQ(placed[i]->Top, *row.tops[i]);
        EXPECT_EQ(placed[i]->Left, row.labels[i].Box.Left);  // moved down only
      }
    }
    // Whatever was drawn overprints nothing.
    for (size_t i = 0; i < placed.size(); ++i) {
      if (!placed[i]) continue;
      for (const TLabelBox& k : row.keep) EXPECT_FALSE(placed[i]->Overlaps(k));
      for (size_t j = 0; j < i; ++j)
        if (placed[j]) EXPECT_FALSE(placed[i]->Overlaps(*placed[j])) << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace elx
