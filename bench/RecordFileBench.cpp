// Loading and saving large record files: one data stream of 100 MB, and a tree of 100,000
// small records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "records/Chromatogram.h"
#include "records/Register.h"

namespace elx {
namespace {

// Builds a path in the system temporary folder with the "elx-bench-" prefix, so every file these
// benchmarks write lands there under one recognizable name.
std::string TempName(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("elx-bench-" + name)).string();
}

// 100u << 20 is 104,857,600 bytes, the size of the single data stream; kSmallRecords is how many
// child records the tree document holds.
constexpr size_t kStreamBytes = 100u << 20;
constexpr int kSmallRecords = 100000;

// One record with one child line whose data stream holds kStreamBytes; each byte is i * 131 cut to
// 8 bits (i = 2 gives 262 mod 256 = 6), so the stream is not one repeated value.
void BuildStreamDoc(TVXFObj& root) {
  TVXObj* a = root.Add(VXAID);
  TVXObj* line = a->Add(VXADID);
  std::vector<uint8_t> points(kStreamBytes);
  for (size_t i = 0; i < points.size(); ++i) points[i] = uint8_t(i * 131);
  line->DataStream().Write(points.data(), points.size());
}

// One parent with kSmallRecords children, each with MaxX set to its own index, so the saved file
// is many small records rather than one large block.
void BuildTreeDoc(TVXFObj& root) {
  TVXObj* v = root.Add(VXVID);
  for (int i = 0; i < kSmallRecords; ++i) {
    TVXObj* l = v->Add(VXVLID);
    Set(*l, TVXVLObj::MaxX, float(i));
  }
}

// The function-local static builds and saves the file on the first call only, once per process, so
// the load benchmarks time reading alone; RegisterRecordTypes is called before the document is
// built.
const std::string& StreamFile() {
  static const std::string name = [] {
    RegisterRecordTypes();
    std::string n = TempName("stream.VXF");
    TVXFObj root;
    BuildStreamDoc(root);
    root.SaveToFile(n);
    return n;
  }();
  return name;
}

const std::string& TreeFile() {
  static const std::string name = [] {
    RegisterRecordTypes();
    std::string n = TempName("tree.VXF");
    TVXFObj root;
    BuildTreeDoc(root);
    root.SaveToFile(n);
    return n;
  }();
  return name;
}

// Bytes are counted from the saved file's size, so the rate covers the record overhead as well as
// the stream itself.
void BM_LoadDataStream(benchmark::State& state) {
  const std::string& file = StreamFile();
  for (auto _ : state) {
    TVXFObj root;
    root.LoadFromFile(file);
    benchmark::DoNotOptimize(root.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(file)));
}
BENCHMARK(BM_LoadDataStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the least any loader must do, copying the bytes once into fresh memory.
void BM_MemcpyReference(benchmark::State& state) {
  std::vector<uint8_t> src(kStreamBytes, 7);
  for (auto _ : state) {
    std::vector<uint8_t> dst(src.begin(), src.end());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document is built once, outside the timed loop; each iteration writes over the same file,
// which is removed after timing.
void BM_SaveDataStream(benchmark::State& state) {
  RegisterRecordTypes();
  TVXFObj root;
  BuildStreamDoc(root);
  std::string out = TempName("stream-save.VXF");
  for (auto _ : state) root.SaveToFile(out);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(out)));
  std::filesystem::remove(out);
}
BENCHMARK(BM_SaveDataStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Child(0) is the tree's parent record; reading its Count after each load keeps the load from
// being optimized away, and each load counts as kSmallRecords items.
void BM_LoadRecordTree(benchmark::State& state) {
  const std::string& file = TreeFile();
  for (auto _ : state) {
    TVXFObj root;
    root.LoadFromFile(file);
    benchmark::DoNotOptimize(root.Child(0)->Count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSmallRecords);
}
BENCHMARK(BM_LoadRecordTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveRecordTree(benchmark::State& state) {
  RegisterRecordTypes();
  TVXFObj root;
  BuildTreeDoc(root);
  std::string out = TempName("tree-save.VXF");
  for (auto _ : state) root.SaveToFile(out);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSmallRecords);
  std::filesystem::remove(out);
}
BENCHMARK(BM_SaveRecordTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace elx
