// Reading delimited text of about 100 MB: a 100 Hz trace as we export it (shortest numbers,
// minutes), the same as a European spreadsheet keeps it (semicolons, decimal commas, a third
// column), and our export read from a file on disk and parsed. Writing for comparison, and the
// least a reader must do: look at every byte once.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "records/foreign/DelimitedText.h"

namespace elx {
namespace {

constexpr size_t kTargetBytes = 100u << 20;

// Points of a 100 Hz detector trace with peaks and noise, enough for `rowBytes`-byte rows to
// fill the target size.
std::vector<TForeignPoint> Trace(size_t rowBytes) {
  std::vector<TForeignPoint> p(kTargetBytes / rowBytes);
  uint32_t noise = 12345;
  for (size_t i = 0; i < p.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    double t = double(i) * 0.01;
    double peak = 800.0 * std::exp(-std::pow(std::fmod(t, 90.0) - 45.0, 2) / 8.0);
    p[i] = {float(t), float(peak + 2.0 + double(noise >> 8) * 1e-7)};
  }
  return p;
}

const std::string& OurText() {
  static const std::string text = [] {
    TDelimitedExportParams out;
    out.SampleName = "Bench 1";
    return WriteDelimitedText(Trace(36), out);
  }();
  return text;
}

const std::string& EuropeanText() {
  static const std::string text = [] {
    std::string t = "[Header]\r\nSample Name;Bench 2\r\nDetector;UV 254 nm\r\n[Data]\r\nTime [min];Signal [mAU];Ref\r\n";
    char buf[96];
    for (const TForeignPoint& p : Trace(34)) {
      int n = std::snprintf(buf, sizeof buf, "%.5f;%.4f;%.2f\r\n", p.X / 60.0, p.Y, p.Y * 0.5);
      for (int i = 0; i < n; ++i)
        if (buf[i] == '.') buf[i] = ',';
      t.append(buf, size_t(n));
    }
    return t;
  }();
  return text;
}

void ReadText(benchmark::State& state, const std::string& text, size_t expected) {
  for (auto _ : state) {
    TDelimitedImportResult r = ReadDelimitedText(text, {});
    if (r.Points.size() != expected) state.SkipWithError("wrong number of points");
    benchmark::DoNotOptimize(r.Points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["MB"] = double(text.size()) / 1e6;
}

void BM_ReadOurExport(benchmark::State& state) { ReadText(state, OurText(), kTargetBytes / 36); }
BENCHMARK(BM_ReadOurExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadEuropeanSpreadsheet(benchmark::State& state) { ReadText(state, EuropeanText(), kTargetBytes / 34); }
BENCHMARK(BM_ReadEuropeanSpreadsheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our export written to a temporary file, read back whole and parsed in each iteration.
void BM_ReadFileAndParse(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "elx-bench-delimited.csv").string();
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    std::fwrite(OurText().data(), 1, OurText().size(), f.get());
  }
  for (auto _ : state) {
    std::string text(std::filesystem::file_size(path), '\0');
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
      if (!f || std::fread(text.data(), 1, text.size(), f.get()) != text.size()) state.SkipWithError("cannot read");
    }
    TDelimitedImportResult r = ReadDelimitedText(text, {});
    benchmark::DoNotOptimize(r.Points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(OurText().size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFileAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteOurExport(benchmark::State& state) {
  const std::vector<TForeignPoint> points = Trace(36);
  TDelimitedExportParams out;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = WriteDelimitedText(points, out);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_WriteOurExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the number parsing alone, on rows known to be "x,y\r\n" (no checks, no header,
// no storing): the bound the reader is measured against.
void BM_FromCharsReference(benchmark::State& state) {
  const std::string& text = OurText();
  const size_t dataStart = text.find("\r\n", text.find("Time")) + 2;
  for (auto _ : state) {
    const char* p = text.data() + dataStart;
    const char* end = text.data() + text.size();
    double sum = 0;
    while (p < end) {
      double x;
      float y;
      p = std::from_chars(p, end, x).ptr + 1;
      p = std::from_chars(p, end, y).ptr + 2;
      sum += x + double(y);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FromCharsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: counting the line ends, one look at every byte.
void BM_CountLinesReference(benchmark::State& state) {
  const std::string& text = OurText();
  for (auto _ : state) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CountLinesReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace elx

BENCHMARK_MAIN();
