#pragma once
// Shared by the document, spectrum and quantitation tests: synthetic lines, a builder for
// chromatogram record files, and a fixture with recorded services and a scripted operator.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/Spectrum.h"
#include "core/VXFObj.h"
#include "records/Register.h"
#include "records/foreign/Definitions.h"
#include "tests/chromatogram/Traces.h"
#include "tests/TestUtil.h"

namespace elx::test {

// n points with X = x0 + i * step and Y = i.
inline std::vector<TChromPoint> Ramp(int n, double step = 1, double x0 = 0) {
  std::vector<TChromPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back({float(x0 + i * step), float(i)});
  return pts;
}

// A chromatogram record tree (VXF > VXA with method, peak and baseline lists) built in memory
// and written to a file for TAcqData to open.
class TDocBuilder {
 public:
  TDocBuilder() {
    RegisterRecordTypes();
    FSample = FRoot.Add(VXAID);
    FMethod = FSample->Add(VXMID);
    FMethodBaseline = FMethod->Add(VXBID);
    FMethodPeaks = FMethod->Add(VXPID);
    FPeaks = FSample->Add(VXPID);
    FBaseline = FSample->Add(VXBID);
    // Round processing parameters: baseline windows of 20 s, peaks at least 10 s wide.
    Set(*FMethod, TVXMObj::BaseMinInterval, 20.0f);
    Set(*FMethod, TVXMObj::BaseMaxDiff, 0.005f);
    Set(*FMethod, TVXMObj::MinPeakWidth, 10.0f);
    Set(*FMethod, TVXMObj::MinPeakHeight, 0.01f);
  }

  TVXObj& Sample() { return *FSample; }
  TVXObj& Method() { return *FMethod; }
  TVXObj& MethodPeaks() { return *FMethodPeaks; }
  TVXObj& MethodBaseline() { return *FMethodBaseline; }
  TVXObj& Peaks() { return *FPeaks; }
  TVXObj& Baseline() { return *FBaseline; }
  TVXObj& Instrument() { return *FSample->FindOrAddChild(VXIID); }

  TVXObj& AddLine(const std::string& name, const std::vector<TChromPoint>& pts) {
    TVXObj* line = FSample->Add(VXADID);
    Set(*line, TVXADObj::DataName, name);
    if (!pts.empty()) line->DataStream().Write(pts.data(), pts.size() * sizeof(TChromPoint));
    return *line;
  }

  // A method peak (expected peak) at x seconds with its window.
  TVXObj& AddMethodPeak(const std::string& name, double x, double window, const std::string& dataName = "") {
    TVXObj* p = FMethodPeaks->Add(VXPRID);
    Set(*p, TVXPRObj::PeakName, name);
    Set(*p, TVXPRObj::X, float(x));
    Set(*p, TVXPRObj::Window, float(window));
    Set(*p, TVXPRObj::DataName, dataName);
    return *p;
  }

  // An analysis peak with the values quantitation reads.
  TVXObj& AddPeak(const std::string& name, double area, double amount = 0, double response = 0) {
    TVXObj* p = FPeaks->Add(VXPRID);
    Set(*p, TVXPRObj::PeakName, name);
    Set(*p, TVXPRObj::AreaSize, float(area));
    Set(*p, TVXPRObj::Amount, float(amount));
    Set(*p, TVXPRObj::Response, float(response));
    return *p;
  }

  TVXObj& AddExclusion(double x1, double x2) {
    TVXObj* b = FMethodBaseline->Add(VXBRID);
    Set(*b, TVXBRObj::X1, float(x1));
    Set(*b, TVXBRObj::X2, float(x2));
    return *b;
  }

  const std::string& Save(const std::string& path) {
    FRoot.SaveToFile(path);
    FPath = path;
    return FPath;
  }

 private:
  TVXFObj FRoot;
  TVXObj *FSample, *FMethod, *FMethodBaseline, *FMethodPeaks, *FPeaks, *FBaseline;
  std::string FPath;
};

// Records of one type under a list, in order.
inline std::vector<TVXObj*> Children(const TVXObj& list, TRecID tag) {
  std::vector<TVXObj*> out;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Child(i)->RecID() == tag) out.push_back(list.Child(i));
  return out;
}
inline std::vector<TVXObj*> PeaksOf(const TAcqData& doc) { return Children(doc.Peaks(), VXPRID); }
inline std::vector<TVXObj*> SegmentsOf(const TAcqData& doc) { return Children(doc.Baseline(), VXBRID); }

// Temporary folder, recorded log, reset document options and an operator who answers from a
// script: every question must be the next one expected, anything else fails the test.
class TChromFixture : public ::testing::Test {
 protected:
  struct TExpected {
    TPromptKind Kind;
    std::string Text;  // the question must contain it
    int Answer;
  };

  void SetUp() override {
    RegisterRecordTypes();
    ChromOptions() = TChromOptions{};
    ChromOptions().DataDir = Dir.Path().string();
    ChromOptions().TemplatesDir = Dir.Path().string();
    // Foreign files are imported and exported by the definitions of the test's own folder.
    SetForeignDefinitionsFolder(Dir.Path().string());
    Services().Now = [] { return 46000.25; };
    Services().Ticks = [] { return int64_t(1) << 40; };
    Services().Prompt = [this](TPromptKind kind, std::string_view text, TPromptButtons) {
      Asked.emplace_back(text);
      if (Script.empty()) {
        ADD_FAILURE() << "unexpected question: " << text;
        return int(prCancel);
      }
      TExpected e = Script.front();
      Script.pop_front();
      EXPECT_EQ(int(kind), int(e.Kind)) << text;
      EXPECT_NE(std::string(text).find(e.Text), std::string::npos) << "asked \"" << text << "\", expected \"" << e.Text << "\"";
      return e.Answer;
    };
  }
  void TearDown() override {
    for (const TExpected& e : Script) ADD_FAILURE() << "never asked: " << e.Text;
    ChromOptions() = TChromOptions{};
    ReleaseForeignDefinitions();
  }

  void Expect(TPromptKind kind, const std::string& text, int answer = prOK) { Script.push_back({kind, text, answer}); }
  bool Logged(const std::string& part) const {
    for (const std::string& l : Rec.LogLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Path(const std::string& name) const { return Dir / name; }

  TTempDir Dir;
  TRecordingServices Rec;
  std::deque<TExpected> Script;
  std::vector<std::string> Asked;
};

}  // namespace elx::test
