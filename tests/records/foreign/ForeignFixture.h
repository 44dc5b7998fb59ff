/*
 * Test helpers that build input bytes, move points into and out of streams, and set up
 * definitions. TBytes appends the in-memory bytes of each value in call order, which lets a test
 * lay out a foreign file. StreamOf and PointsOf treat a stream as packed X,Y float pairs, 8 bytes
 * per point. TDefinition builds one definition record through chained setters. TForeignFixture
 * points the process-wide definitions at a fresh temporary folder before each test and releases
 * them after it.
 */
#pragma once
// Shared by the foreign file tests: byte builders, points of a stream, definitions made in
// the test, and a fixture whose definitions live in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "records/Register.h"
#include "records/foreign/Definitions.h"
#include "records/foreign/VXConvert.h"
#include "tests/TestUtil.h"

namespace elx::test {

struct TPt {
  float X, Y;
  // Points are compared with ==, so a conversion must give exactly the expected floats, with no
  // tolerance.
  bool operator==(const TPt&) const = default;
};
// Lets gtest print a point in failure messages.
inline std::ostream& operator<<(std::ostream& os, const TPt& p) { return os << "(" << p.X << ", " << p.Y << ")"; }

// Little-endian bytes of values, appended in order.
class TBytes {
 public:
  TBytes& U8(uint8_t v) { FBytes.push_back(v); return *this; }
  TBytes& U16(uint16_t v) { return Raw(&v, 2); }
  TBytes& I16(int16_t v) { return Raw(&v, 2); }
  TBytes& I32(int32_t v) { return Raw(&v, 4); }
  TBytes& U32(uint32_t v) { return Raw(&v, 4); }
  TBytes& F32(float v) { return Raw(&v, 4); }
  TBytes& Zeros(size_t n) { FBytes.insert(FBytes.end(), n, 0); return *this; }
  TBytes& Text(std::string_view s) { FBytes.insert(FBytes.end(), s.begin(), s.end()); return *this; }
  TBytes& Of(std::initializer_list<uint8_t> b) { FBytes.insert(FBytes.end(), b); return *this; }
  const std::vector<uint8_t>& Get() const { return FBytes; }
  std::string Str() const { return std::string(FBytes.begin(), FBytes.end()); }
  size_t Size() const { return FBytes.size(); }

 private:
  TBytes& Raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    FBytes.insert(FBytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> FBytes;
};

inline std::vector<TPt> PointsOf(TVXStream& s) {
  TVXMemoryStream all;
  s.CopyAllTo(all);
  // Trailing bytes that do not make a whole point are dropped; memcpy is skipped when there is
  // nothing to copy, because data() of an empty vector may be null.
  std::vector<TPt> pts(all.Bytes().size() / 8);
  if (!pts.empty()) std::memcpy(pts.data(), all.Bytes().data(), pts.size() * 8);
  return pts;
}

inline TVXMemoryStream StreamOf(const std::vector<TPt>& pts) {
  std::vector<uint8_t> b(pts.size() * 8);
  if (!pts.empty()) std::memcpy(b.data(), pts.data(), b.size());
  return TVXMemoryStream(std::move(b));
}

inline std::string StreamText(const TVXMemoryStream& s) { return std::string(s.Bytes().begin(), s.Bytes().end()); }

// A definition record under its own root.
class TDefinition {
 public:
  // FRoot is declared before FDef, so the root already exists when the initializer adds the record
  // to it; FDef points at that record.
  TDefinition() : FDef(FRoot.AddNew<TVXEObj>()) {}
  TVXEObj& operator*() { return *FDef; }
  TVXEObj* operator->() { return FDef; }
  TVXEObj* Get() { return FDef; }
  TDefinition& Kind(TFileFormatKind k) { Set(*FDef, TVXEObj::FileFormatKind, k); return *this; }
  TDefinition& Types(TXValueType x, TYValueType y) {
    Set(*FDef, TVXEObj::XValueType, x);
    Set(*FDef, TVXEObj::YValueType, y);
    return *this;
  }
  TDefinition& Coefs(float x, float y) {
    Set(*FDef, TVXEObj::XCoef, x);
    Set(*FDef, TVXEObj::YCoef, y);
    return *this;
  }
  TDefinition& Interval(float v) { Set(*FDef, TVXEObj::XInterval, v); return *this; }
  TDefinition& Offset(float v) { Set(*FDef, TVXEObj::XOffs, v); return *this; }
  TDefinition& Head(int32_t v) { Set(*FDef, TVXEObj::HeadLen, v); return *this; }
  TDefinition& Tail(int32_t v) { Set(*FDef, TVXEObj::TailLen, v); return *this; }
  TDefinition& Delimiter(const std::string& v) { Set(*FDef, TVXEObj::ValueDelimiter, v); return *this; }

 private:
  TVXFObj FRoot;
  TVXEObj* FDef;
};

// The definitions of one test in a temporary folder, made afresh for each test.
class TForeignFixture : public ::testing::Test {
 protected:
  // Record types are registered before the definitions are loaded, because loading reads records
  // from files.
  void SetUp() override {
    RegisterRecordTypes();
    SetForeignDefinitionsFolder(Dir.Path().string());
  }
  // TearDown runs before Dir is destroyed, so any definitions saved on release are written while
  // the temporary folder still exists.
  void TearDown() override { ReleaseForeignDefinitions(); }
  std::string Path(const std::string& name) const { return Dir / name; }
  // Returns true when any recorded log line contains part as a substring.
  bool Logged(const std::string& part) const {
    for (const std::string& l : Rec.LogLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  TTempDir Dir;
  TRecordingServices Rec;
};

}  // namespace elx::test
