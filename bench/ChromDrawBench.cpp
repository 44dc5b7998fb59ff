// Filling the per-pixel screen caches of a two-hour, 100 Hz, four-line document into a frame
// 1920 pixels wide: the cost of a full repaint's data layer before drawing.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "chromatogram/draw/ChromPainter.h"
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

// The whole picture (clearing, data, axes, peaks, baseline, header) into a 1920-pixel-wide image:
// `fresh` caches read every point again, as after a zoom; kept caches draw the columns only, as
// for any other repaint.
void PaintPicture(benchmark::State& state, bool fresh) {
  TAcqData doc(Document(), TDataFile::dmReadOnly);
  const TChromView view = ApplyView({&doc}, TakeView(doc, TDataFile::dmReadOnly, false));
  QImage image(1920 + 100, 1080, QImage::Format_RGB32);
  const TPixelRect frame{70, 30, 70 + 1920 - 1, 1040};
  TScrBufs caches;
  TChromPainter painter(caches);
  const TChromPaintOptions o = PaintOptionsFrom(doc);
  for (auto _ : state) {
    if (fresh) caches.Clear();
    QPainter p(&image);
    painter.Paint(p, {&doc}, view, frame, o);
  }
}
void BM_FullRedrawFreshCaches(benchmark::State& state) { PaintPicture(state, true); }
void BM_FullRedrawKeptCaches(benchmark::State& state) { PaintPicture(state, false); }
BENCHMARK(BM_FullRedrawFreshCaches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawKeptCaches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace elx

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
