// Peak detection and integration of whole documents: the three sizes the scipy comparison uses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "chromatogram/Spectrum.h"
#include "records/Register.h"

namespace elx {
namespace {

struct TSize {
  double Minutes, Hz;
  int Lines, Peaks;
};
const TSize kSizes[] = {{10, 10, 1, 6}, {60, 25, 1, 40}, {120, 100, 4, 200}};

// A document file with Gaussian peaks on a drifting baseline, and a method naming them.
std::string MakeDocument(const TSize& size) {
  RegisterRecordTypes();
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("elx-bench-proc-" + std::to_string(int(size.Minutes)) + ".VXF")).string();
  TVXFObj root;
  TVXObj* sample = root.Add(VXAID);
  TVXObj* method = sample->Add(VXMID);
  Set(*method, TVXMObj::BaseMinInterval, 20.0f);
  Set(*method, TVXMObj::MinPeakWidth, 6.0f);
  Set(*method, TVXMObj::MinPeakHeight, 0.02f);
  Set(*method, TVXMObj::DefDataName, std::string("L0"));
  TVXObj* table = method->Add(VXPID);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> sigma(1.5, 4.0), height(0.1, 2.0);
  std::normal_distribution<double> noise(0, 0.0003);
  const double duration = size.Minutes * 60;
  const size_t n = size_t(duration * size.Hz);
  const int perLine = size.Peaks / size.Lines;
  for (int l = 0; l < size.Lines; ++l) {
    TVXObj* line = sample->Add(VXADID);
    Set(*line, TVXADObj::DataName, "L" + std::to_string(l));
    std::vector<TChromPoint> pts(n);
    for (size_t i = 0; i < n; ++i) {
      double x = double(i) / size.Hz;
      pts[i] = {float(x), float(0.02 + 0.01 * std::sin(x / duration * M_PI) + noise(rng))};
    }
    for (int p = 0; p < perLine; ++p) {
      const double c = 60 + (duration - 120) * p / std::max(1, perLine - 1), s = sigma(rng), h = height(rng);
      for (size_t i = size_t(std::max(0.0, (c - 8 * s) * size.Hz)); i < n && pts[i].X < c + 8 * s; ++i)
        pts[i].Y += float(h * std::exp(-0.5 * std::pow((pts[i].X - c) / s, 2)));
      TVXObj* mp = table->Add(VXPRID);
      Set(*mp, TVXPRObj::X, float(c));
      Set(*mp, TVXPRObj::Window, 30.0f);
      Set(*mp, TVXPRObj::DataName, "L" + std::to_string(l));
    }
    line->DataStream().Write(pts.data(), pts.size() * sizeof(TChromPoint));
  }
  root.SaveToFile(name);
  return name;
}

void BM_Autodetect(benchmark::State& state) {
  const TSize& size = kSizes[state.range(0)];
  static std::string files[3];
  if (files[state.range(0)].empty()) files[state.range(0)] = MakeDocument(size);
  TAcqData doc(files[state.range(0)], TDataFile::dmReadOnly);
  TSpectrum spectrum(&doc);
  for (auto _ : state) spectrum.AutodetectPeaks();
  state.counters["peaks"] = doc.Peaks().Count();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(size.Minutes * 60 * size.Hz) * size.Lines);
}
BENCHMARK(BM_Autodetect)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace elx
