// Filling the per-pixel screen caches of a two-hour, 100 Hz, four-line document into a frame
// 1920 pixels wide: the cost of a full repaint's data layer before drawing.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "chromatogram/view/ChromView.h"
#include "chromatogram/view/ScreenBuffers.h"
#include "tests/chromatogram/SyntheticDocument.h"

namespace elx {
namespace {

const test::TSyntheticSize& Size() { return test::kSyntheticSizes[2]; }

const std::string& Document() {
  static const std::string name = [] {
    const std::string n = (std::filesystem::temp_directory_path() / "elx-bench-draw-120.VXF").string();
    test::WriteSyntheticDocument(Size(), n);
    return n;
  }();
  return name;
}

void BM_FillScreenCaches(benchmark::State& state) {
  TAcqData doc(Document(), TDataFile::dmReadOnly);
  ApplyView({&doc}, TakeView(doc, TDataFile::dmReadOnly, false));
  const TPixelRect frame{70, 30, 70 + 1920 - 1, 1000};
  int64_t columns = 0;
  for (auto _ : state) {
    TScrBufs bufs;
    columns = 0;
    for (int l = 0; l < doc.LineCount(); ++l) {
      TScrBuf& buf = bufs.Buffer(&doc, l);
      RefillLine(buf, doc, l, 1, frame);
      columns += buf.Points().Count();
      benchmark::DoNotOptimize(PolylineVertices(buf.Points()).size());
    }
  }
  state.counters["columns"] = double(columns);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Size().Minutes * 60 * Size().Hz) * Size().Lines);
}
BENCHMARK(BM_FillScreenCaches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace elx
