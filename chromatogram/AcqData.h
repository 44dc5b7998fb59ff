#pragma once
// A chromatogram document: the record tree of one data file (or template) with the point
// streams of its data lines.
#include <memory>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chromatogram/AcqTempFiles.h"
#include "chromatogram/ChromErrors.h"
#include "chromatogram/ChromOptions.h"
#include "chromatogram/ChromPoint.h"
#include "core/VXFObj.h"
#include "records/Calibration.h"
#include "records/Chromatogram.h"
#include "records/Devices.h"

namespace elx {

class TSpectrum;
class TAcqData;
struct TImportOptions;
struct TExportLine;

// Base of the documents bound to a record file: follows its root and owns it.
class TDataFile : public TVXObjBasicUsr {
 public:
  enum TMode : int { dmNew = 0, dmOpen = 1, dmReadOnly = 2, dmNewFrom = 3 };
  ~TDataFile() override;
  TVXFObj& FileObj() const { return *FFile; }
  int Mode() const { return FMode; }
  const std::string& FileName() const { return FFile->FileName(); }
  bool Modified() const { return FFile->Modified(); }
  // Asks before the document's window closes; false keeps it open.
  bool CanClose(bool batch = false);
  // The document holds data that closing would drop.
  virtual bool HasData() const { return false; }

 protected:
  TDataFile();
  void VXObjDestroyed() override;
  std::unique_ptr<TVXFObj> FFile;
  int FMode = dmNew;
  bool FCreated = false;
  bool FClosing = false;
};

// One data line of the document.
struct TVXADRc {
  TVXADObj* Line = nullptr;
  TUDVRObj* View = nullptr;
  int32_t Size = 0;      // bytes, cached
  int32_t ReadPos = 0;   // byte position of the next sequential read
  int32_t Addr = 0;
  float PointPeriod = 40;
  float RunningTime = 0;
  float Multiplier = 1;
};

struct TLimits {
  double MinX = 0, MinY = -8.5e37, MaxX = 3.4e38, MaxY = 8.5e37;
  double SpanX() const { return MaxX - MinX; }
  double SpanY() const { return MaxY - MinY; }
};

struct TPixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TAcqData : public TDataFile {
 public:
  // Opens (mode 1, 2), creates from a template (mode 0) or makes a new document.
  TAcqData(const std::string& fileName, int mode);
  // Opening a foreign data file with the given import choices (columns of delimited text, ...).
  TAcqData(const std::string& fileName, int mode, const TImportOptions& importOptions);
  ~TAcqData() override;

  // Default document for a sample: the file, else the default templates.
  static std::unique_ptr<TAcqData> CreateFromTemplate(const std::string& fileName);

  // ---- bound records
  TVXAObj& Sample() const { return *FSample; }
  TVXMObj& Method() const { return *FMethod; }
  TVXIObj& Instrument() const { return *FInstrument; }
  TVXBObj& Baseline() const { return *FBaseline; }
  TVXPObj& Peaks() const { return *FPeaks; }
  TVXBObj& MethodBaseline() const { return *FMethodBaseline; }
  TVXPObj& MethodPeaks() const { return *FMethodPeaks; }
  TVXVObj& View() const { return *FView; }

  // ---- data lines
  int LineCount() const { return int(FLines.size()); }
  TVXADRc& LineRc(int i) { return FLines.at(size_t(i)); }
  std::string LineName(int i) const { return Get(*FLines.at(size_t(i)).Line, TVXADObj::DataName); }
  void SyncLines();
  int CurrentLine() const { return FCurrent; }
  void SelectLine(int i);
  void SelectLineByName(const std::string& name);
  void SetUsrDataIndex(const std::string& name);
  void RestoreUsrLine() { SelectLine(FUsrDataIndex); }
  int UsrDataIndex() const { return FUsrDataIndex; }
  int LineByAddr(int32_t addr) const;
  TVXADObj* AddLine(const std::string& name);
  void CreateDataLines();
  std::string ReceiverAddrList() const;
  // The number of data lines the template had when the document was made from it.
  int TemplateLineCount() const { return FTemplateLineCount; }

  // ---- points of the current line
  int32_t PointCount() const;
  bool HasData() const override { return PointCount() > 0; }
  void ResetRead();
  void SeekPoint(int32_t n);
  bool ReadPoint(TChromPoint& p);
  bool ReadIndexedPoint(TChromPoint& p, int32_t& index);
  bool ReadPointAt(int32_t i, TChromPoint& p) const;
  // Up to `count` points of the current line from point `first` on, as ReadPointAt gives them;
  // the number read.
  int32_t ReadPointsAt(int32_t first, TChromPoint* out, int32_t count) const;
  void WritePointAt(int32_t i, const TChromPoint& p);
  void AppendPoint(TChromPoint p);
  bool FindPoint(double x, TChromPoint& p, int32_t& index) const;
  // Every point of a line with the data math's X and Y transform applied, in one array.
  std::vector<TChromPoint> LinePoints(int line) const;
  void ClearData();
  void Truncate(double x);
  bool AutofixTimeAxis(bool write);

  // ---- data math
  void SetMath(int kind, double value);
  void MakeMathPermanent();
  bool MathActive() const { return FMathActive; }

  // ---- view and data limits, screen mapping
  const TLimits& ViewLimits() const { return FView_; }
  const TLimits& DataLimits() const { return FData_; }
  void SetViewLimits(double minX, double minY, double maxX, double maxY);
  void SetDataLimits(double minX, double minY, double maxX, double maxY);
  // Inline: the screen caches map every point of a line through it.
  int ToScreen(const TChromPoint& p, const TPixelRect& r, int& x, int& y) const;
  TChromPoint FromScreen(int x, int y, const TPixelRect& r) const;
  const TLimits& Extents() const { return FExtents; }
  void ResetExtents();

  // ---- method, instrument, calibration
  // Both take the first record of their kind in the file; false (after telling the operator)
  // when the file holds none, and the document's own record stays.
  bool LoadMethod(const std::string& fileName);
  void SaveMethod(const std::string& fileName);
  bool LoadInstrument(const std::string& fileName);
  void SaveInstrument(const std::string& fileName);
  void SetCalibrationFile(const std::string& fileName);

  // Record files by their extension; any other extension is exported (every data line with
  // points, the current one first, records/foreign/Export.h).
  void SaveAs(const std::string& fileName);

  // ---- processing
  void AttachSpectrum(TSpectrum* s) { FSpectrum = s; }
  TSpectrum* Spectrum() const { return FSpectrum; }
  // Calibration data cached for quantitation: a standard's peaks or a calibration's UCP.
  std::unique_ptr<TVXFObj> CalibrationCache;
  TVXObj* CalibrationRecord = nullptr;  // the cached VXP or UCP inside CalibrationCache
  void DropCalibration();

  // The files an acquisition writes the lines into; deleted with the document, after its save.
  std::unique_ptr<TAcqTempFiles> TempFiles;

 private:
  void BeforeCreate();
  void Open(const std::string& fileName, int mode);
  // A foreign data file into a new data line (records/foreign); the document takes the name
  // with ".VXF".
  void Import(const std::string& fileName);
  std::vector<TExportLine> ExportedLines() const;
  void BindRecords();
  void AfterOpen();
  std::string NewName() const;
  TVXStream* CurrentStream() const;
  TChromPoint ApplyMath(TChromPoint p) const;
  void Recalculate();

  TVXAObj* FSample = nullptr;
  TUDVSObj* FViews = nullptr;
  TVXAFObj* FFiltered = nullptr;
  TVXMObj* FMethod = nullptr;
  TVXIObj* FInstrument = nullptr;
  TVXBObj* FBaseline = nullptr;
  TVXPObj* FPeaks = nullptr;
  TVXBObj* FMethodBaseline = nullptr;
  TVXPObj* FMethodPeaks = nullptr;
  TVXMFObj* FMethodFilter = nullptr;
  TVXVObj* FView = nullptr;
  std::vector<TVXADRc> FLines;
  int FCurrent = -1;
  int FUsrDataIndex = 0;
  int32_t FReadIndex = 0;
  bool FUseFiltered = false;
  bool FMathActive = false;
  float FMultiplyX = 1, FMultiplyY = 1, FAddX = 0, FAddY = 0;
  int32_t FDilute = 1, FDiluteCounter = 0;
  TLimits FView_, FData_, FExtents;
  TSpectrum* FSpectrum = nullptr;
  int FTemplateLineCount = 0;
  const TImportOptions* FImportOptions = nullptr;  // during construction only
};

inline int TAcqData::ToScreen(const TChromPoint& p, const TPixelRect& r, int& x, int& y) const {
  const TLimits& v = FView_;
  const double sx = v.SpanX() != 0 ? v.SpanX() : 1, sy = v.SpanY() != 0 ? v.SpanY() : 1;
  auto toInt = [](double d) {
    if (!std::isfinite(d)) return 0;
    // Round half to even without a library call: adding and taking away 2^52 + 2^51 leaves the
    // nearest integer in the default rounding mode, as nearbyint does.
    constexpr double kRound = 6755399441055744.0;
    return int((std::clamp(d, -1e9, 1e9) + kRound) - kRound);
  };
  x = r.Left + toInt((p.X - v.MinX) * (r.Right - r.Left + 1) / sx);
  if (p.Y > v.MaxY)
    y = r.Top;
  else if (p.Y < v.MinY)
    y = r.Bottom;
  else
    y = r.Bottom + 1 - toInt((p.Y - v.MinY) * (r.Bottom - r.Top + 1) / sy);
  int code = 0;
  if (p.X > v.MaxX) code |= 1;
  if (p.X < v.MinX) code |= 2;
  if (code) {
    if (p.Y > v.MaxY) code |= 4;
    if (p.Y < v.MinY) code |= 8;
  }
  return code;
}

}  // namespace elx
