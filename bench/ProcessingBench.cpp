// Peak detection and integration of whole documents: the three sizes the scipy comparison uses.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "chromatogram/Spectrum.h"
#include "tests/chromatogram/SyntheticDocument.h"

namespace elx {
namespace {

using test::kSyntheticSizes;
using test::TSyntheticSize;

// The document of one size, written to the temporary folder.
std::string MakeDocument(const TSyntheticSize& size) {
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("elx-bench-proc-" + std::to_string(int(size.Minutes)) + ".VXF")).string();
  test::WriteSyntheticDocument(size, name);
  return name;
}

void BM_Autodetect(benchmark::State& state) {
  const TSyntheticSize& size = kSyntheticSizes[state.range(0)];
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
