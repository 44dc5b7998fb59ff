/*
 * Holds one chromatogram document: a record file wrapped by TDataFile, whose fixed child records
 * (sample, method with its baseline, filter and peaks, instrument, views, peaks, baseline) are
 * bound as pointers, and whose data lines are mirrored in FLines with a read cursor and view
 * record each. Construction runs BeforeCreate, then Open (loading a record file, importing a
 * foreign one, or building from a template), and then AfterOpen, which rebuilds FLines, computes
 * extents and checks every point. Points are 8-byte records read and written on the current line's
 * stream, or on the filtered stream when FUseFiltered is set, with an optional linear transform
 * and dilution applied on reading. TDataFile decides on closing whether to save, discard or ask,
 * and SaveAs picks record, template, calibration or foreign export by extension.
 */
#include "chromatogram/AcqData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "chromatogram/Spectrum.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/UiThread.h"
#include "records/foreign/Export.h"
#include "core/FileNames.h"
#include "records/foreign/Import.h"

namespace elx {

// One options object shared by every document, created on the first call; the assert restricts all
// access to the UI thread.
TChromOptions& ChromOptions() {
  AssertUiThread();
  static TChromOptions options;
  return options;
}

// The message joins the translated "Data Error", the code's text and the detail; FCode keeps the
// numeric code for callers.
ESpectrum::ESpectrum(TSpectrumError code, const std::string& detail)
    : std::runtime_error(std::string(Tr("Data Error")) + ": " + CodeText(int(code)) + " " + detail), FCode(int(code)) {}

std::string ESpectrum::CodeText(int code) {
  switch (TSpectrumError(code)) {
    case TSpectrumError::PeakResponseZero: return std::string(Tr("Peak Response Zero"));
    case TSpectrumError::PeakAmountZero: return std::string(Tr("Peak Amount Zero"));
    case TSpectrumError::PeakAreaZero: return std::string(Tr("Peak Area Zero"));
    case TSpectrumError::NoInternalStandard: return std::string(Tr("No Internal Standard Specified"));
    case TSpectrumError::CalibrationFileNotSpecified: return std::string(Tr("Calibration File Not Specified"));
    case TSpectrumError::CalibrationFileNotFound: return std::string(Tr("Calibration File Not Found"));
  }
  // A code outside the listed cases comes back as its number in text.
  return std::to_string(code);
}

std::string DataPointsText(const std::string& fileName, const std::string& lineName, const TPointCheck& check) {
  return fileName + ": line \"" + lineName + "\": " + PointCheckText(check) + "; " + std::string(Tr("the line is not evaluated"));
}

namespace {

// The upper-cased extension with its dot: "run.vxf" gives ".VXF", and a name without an extension
// gives an empty string.
std::string ExtUpper(const std::string& name) {
  std::filesystem::path p(name);
  return UpperCase(p.extension().string());
}

// A name counts as unnamed when it is empty or holds NONAME in any case, which covers every name
// NewName makes.
bool Unnamed(const std::string& name) { return name.empty() || UpperCase(name).find("NONAME") != std::string::npos; }

bool Finite(const TChromPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// Finds the first child with the tag, adding one when none exists, and marks it rfNoDelete; the
// cast assumes the record under that tag is of type T.
template <class T>
T* BindChild(TVXObj& owner, TRecID tag) {
  TVXObj* r = owner.FindChild(tag);
  if (!r) r = owner.Add(tag);
  r->SetFlag(rfNoDelete, true);
  return static_cast<T*>(r);
}

}  // namespace

// ---------------------------------------------------------------- TDataFile

TDataFile::TDataFile() : FFile(std::make_unique<TVXFObj>()) { SetVXObj(FFile.get()); }

TDataFile::~TDataFile() {
  FClosing = true;
  SetVXObj(nullptr);
}

void TDataFile::VXObjDestroyed() { SetVXObj(nullptr); }

// In batch mode nothing is asked: a modified, named, writable document is saved and closing always
// goes ahead.
bool TDataFile::CanClose(bool batch) {
  const std::string name = FileName();
  const bool modified = FFile->Modified();
  if (batch) {
    if (modified && !Unnamed(name) && !FFile->ReadOnly()) FFile->SaveToFile(name);
    return true;
  }
  if (Unnamed(name)) {
    // Data of an unnamed document (a new acquisition) is lost on closing even when nothing
    // else marked the document modified.
    if (HasData()) return Ask(TPromptKind::Confirmation, Tr("Discard data?"), TPromptButtons::YesNo) == prYes;
    if (!modified) return true;
    return Ask(TPromptKind::Confirmation, Tr("Discard changes?"), TPromptButtons::YesNo) == prYes;
  }
  if (!modified) return true;
  // A read-only document that was changed cannot be saved under its own name: No drops the
  // modified flag and closes.
  if (FFile->ReadOnly()) {
    int r = Ask(TPromptKind::Confirmation,
                name + " " + std::string(Tr("was opened Read Only but modified.")) + " " + std::string(Tr("Save to other file?")),
                TPromptButtons::YesNoCancel);
    if (r == prNo) {
      FFile->SetModified(false);
      return true;
    }
    return false;  // Yes: the window offers "Save as" first; Cancel: stays open
  }
  // Yes saves under the current name; No clears the modified flag so closing goes ahead without
  // writing.
  int r = Ask(TPromptKind::Confirmation, std::string(Tr("File modified, save changes? ")) + name,
              TPromptButtons::YesNoCancel);
  if (r == prCancel) return false;
  if (r == prYes)
    FFile->SaveToFile(name);
  else
    FFile->SetModified(false);
  return true;
}

// ---------------------------------------------------------------- construction

TAcqData::TAcqData(const std::string& fileName, int mode) {
  // FCreated is set only after Open returns, so Recalculate, which checks it, never recalculates
  // peaks while the document is still being built.
  FMode = mode;
  BeforeCreate();
  Open(fileName, mode);
  FCreated = true;
}

// FImportOptions points at the caller's options only while Open runs and is cleared on success and
// on exception alike, so no pointer to the argument outlives the constructor.
TAcqData::TAcqData(const std::string& fileName, int mode, const TImportOptions& importOptions) {
  FMode = mode;
  FImportOptions = &importOptions;
  BeforeCreate();
  try {
    Open(fileName, mode);
  } catch (...) {
    FImportOptions = nullptr;
    throw;
  }
  FImportOptions = nullptr;
  FCreated = true;
}

TAcqData::~TAcqData() {
  // Detaches the spectrum so it stops referring to this document.
  if (FSpectrum) FSpectrum->SetData(nullptr);
  // Nothing is saved here: a document is written only when the operator (or a run the operator
  // started) saves it.
  TempFiles.reset();
}

// SetMath(0, 0) resets the transform; its Recalculate does nothing yet because FCreated is still
// false. Extents are reset last, from the fresh data limits.
void TAcqData::BeforeCreate() {
  FView_ = TLimits{};
  FData_ = TLimits{};
  SetMath(0, 0);
  ResetExtents();
}

// Open and read-only load a record file or import a foreign one; dmNew loads a template, builds
// its data lines and takes a NONAME name; any other mode binds records into the empty file. Every
// path ends in AfterOpen.
void TAcqData::Open(const std::string& fileName, int mode) {
  const std::string ext = ExtUpper(fileName);
  if (mode == dmOpen || mode == dmReadOnly) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) throw EAcqData(std::string(Tr("Can not open file")) + " " + fileName);
    // ".ASC" is also the extension of foreign text exports: the content tells them apart.
    if (ext == ".VXF" || ext == ".VXT" || (ext == ".ASC" && IsRecordFile(fileName))) {
      FFile->LoadFromFile(fileName);
      if (mode == dmReadOnly) FFile->SetReadOnly(true);
      BindRecords();
    } else {
      Import(fileName);
    }
    FTemplateLineCount = LineCount();
  } else if (mode == dmNew) {
    // The extension is checked before the file's existence, so a wrong extension reports that
    // error even when the file is missing.
    if (ext != ".VXF" && ext != ".VXT" && ext != ".VXC")
      throw EOnlyVXFSupported(std::string(Tr("Not .VXF or .VXT or .VXC extension")) + ": " + fileName);
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
      throw ETemplateNotFound(std::string(Tr("Template Not Found")) + ": " + fileName);
    FFile->LoadFromFile(fileName);
    BindRecords();
    FTemplateLineCount = LineCount();
    CreateDataLines();
    // Renaming keeps a later save from writing over the template.
    FFile->SetFileName(NewName());
  } else {
    BindRecords();
    FFile->SetFileName(NewName());
  }
  AfterOpen();
}

// Records are bound first so FSample exists to receive the imported line; the lock is released on
// both the normal and the exception path.
void TAcqData::Import(const std::string& fileName) {
  BindRecords();
  FFile->UpdateLock();
  try {
    auto* line = static_cast<TVXADObj*>(FSample->Add(VXADID));
    if (!ImportFileToLine(fileName, *FSample, *line, FImportOptions ? *FImportOptions : TImportOptions{}))
      throw EInvalidFileExt(std::string(Tr("Invalid file extension")) + ": " + fileName);
  } catch (...) {
    FFile->UpdateUnlock();
    throw;
  }
  FFile->UpdateUnlock();
  // SyncLines picks up the imported line; the document takes the foreign name with a .VXF
  // extension.
  SyncLines();
  FFile->SetFileName(ChangeFileExt(fileName, ".VXF"));
  // As any document just opened: nothing to save until it is changed, so that closing it never
  // writes over a record file of the same name unasked.
  FFile->SetModified(false);
}

// DataDir "/data" and channel "A" give "/data/NONAME_A.VXF"; an empty DataDir gives a bare name.
std::string TAcqData::NewName() const {
  std::string dir = ChromOptions().DataDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "NONAME_" + Get(*FInstrument, TVXIObj::ChannelName) + ".VXF";
}

// FViews is bound before SyncLines because SyncLines finds or adds each line's view record there;
// any missing record is added here.
void TAcqData::BindRecords() {
  FFile->UpdateLock();
  try {
    FSample = BindChild<TVXAObj>(*FFile, VXAID);
    FViews = BindChild<TUDVSObj>(*FSample, UDVSID);
    SyncLines();
    FFiltered = BindChild<TVXAFObj>(*FSample, VXAFID);
    FMethod = BindChild<TVXMObj>(*FSample, VXMID);
    FMethodBaseline = BindChild<TVXBObj>(*FMethod, VXBID);
    FMethodFilter = BindChild<TVXMFObj>(*FMethod, VXMFID);
    FMethodPeaks = BindChild<TVXPObj>(*FMethod, VXPID);
    FInstrument = BindChild<TVXIObj>(*FSample, VXIID);
    FBaseline = BindChild<TVXBObj>(*FSample, VXBID);
    FPeaks = BindChild<TVXPObj>(*FSample, VXPID);
    FView = BindChild<TVXVObj>(*FSample, VXVID);
  } catch (...) {
    FFile->UpdateUnlock();
    throw;
  }
  FFile->UpdateUnlock();
  // Binding is not an edit of the document.
  FFile->SetModified(false);
}

// Rebuilds FLines in child order: a line already known keeps its cursor, period and address
// (matched by record pointer), a new one gets the default point period and its record's Addr. Each
// line is paired with the view whose DataName matches, "noname" for a blank name, and a view is
// added when none matches.
void TAcqData::SyncLines() {
  std::vector<TVXADRc> lines;
  for (int i = 0; i < FSample->Count(); ++i) {
    auto* line = dynamic_cast<TVXADObj*>(FSample->Child(i));
    if (!line) continue;
    auto old = std::find_if(FLines.begin(), FLines.end(), [&](const TVXADRc& r) { return r.Line == line; });
    TVXADRc rc = old != FLines.end() ? *old : TVXADRc{};
    if (old == FLines.end()) {
      rc.Line = line;
      rc.PointPeriod = ChromOptions().VexnetPointTimeInterval;
      rc.Addr = Get(*line, TVXADObj::Addr);
    }
    line->SetFlag(rfNoDelete, true);
    std::string name = Get(*line, TVXADObj::DataName);
    if (name.empty()) name = "noname";
    TVXObj* view = nullptr;
    for (int k = 0; k < FViews->Count() && !view; ++k)
      if (FViews->Child(k)->RecID() == UDVRID && Get(*FViews->Child(k), TUDVRObj::DataName) == name) view = FViews->Child(k);
    if (!view) {
      view = FViews->Add(UDVRID);
      Set(*view, TUDVRObj::DataName, name);
    }
    rc.View = static_cast<TUDVRObj*>(view);
    // Size is the stream's length in bytes, not in points.
    rc.Size = line->HasDataStream() ? int32_t(line->DataStream().Size()) : 0;
    lines.push_back(rc);
  }
  FLines = std::move(lines);
  // FCurrent 3 with two lines becomes 0; with no lines it becomes -1.
  if (FCurrent >= LineCount()) FCurrent = LineCount() ? 0 : -1;
}

TVXADObj* TAcqData::AddLine(const std::string& name) {
  auto* line = static_cast<TVXADObj*>(FSample->Add(VXADID));
  Set(*line, TVXADObj::DataName, name);
  SyncLines();
  return line;
}

// With line definitions in the instrument, the template's empty lines are replaced by one line per
// definition; deleting runs backwards so later indexes stay valid.
void TAcqData::CreateDataLines() {
  TVXObj* defs = FInstrument->FindChild(UDLSID);
  if (defs && defs->Count() > 0) {
    // Empty lines go; every definition gets its line with the definition's values.
    for (int i = FSample->Count() - 1; i >= 0; --i) {
      TVXObj* c = FSample->Child(i);
      if (c->RecID() == VXADID && (!c->HasDataStream() || c->DataStream().Size() == 0)) {
        // The flag is cleared first because SyncLines set rfNoDelete on every line.
        c->SetFlag(rfNoDelete, false);
        FSample->DeleteChild(i);
      }
    }
    // Removed lines must leave FLines before the name search below.
    SyncLines();
    for (int i = 0; i < defs->Count(); ++i) {
      TVXObj* def = defs->Child(i);
      if (def->RecID() != UDLRID) continue;
      std::string name = def->GetFieldText("DataName");
      TVXObj* line = nullptr;
      // When several lines share the name, the last one found is used; Assign then copies the
      // definition's values into it.
      for (auto& rc : FLines)
        if (Get(*rc.Line, TVXADObj::DataName) == name) line = rc.Line;
      if (!line) line = AddLine(name);
      line->Assign(*def);
    }
    SyncLines();
    return;
  }
  // Lines by the devices of the channel, where channels are known; else the document keeps no
  // channel and gets no lines.
  if (ChromOptions().LinesByDevices)
    ChromOptions().LinesByDevices(*this);
  else
    Set(*FInstrument, TVXIObj::ChannelName, std::string());
}

void TAcqData::AfterOpen() {
  SyncLines();
  ResetRead();
  ResetExtents();
  // Extents from the peaks' ends and from every point of every line.
  auto widen = [this](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    FExtents.MinX = std::min(FExtents.MinX, x);
    FExtents.MaxX = std::max(FExtents.MaxX, x);
    FExtents.MinY = std::min(FExtents.MinY, y);
    FExtents.MaxY = std::max(FExtents.MaxY, y);
  };
  for (int i = 0; i < FPeaks->Count(); ++i) {
    TVXObj& p = *FPeaks->Child(i);
    if (p.RecID() != VXPRID) continue;
    // Each peak widens the extents by its low corner (X1, lower base end) and its high corner (X2,
    // higher end plus height).
    widen(Get(p, TVXPRObj::X1), std::min(Get(p, TVXPRObj::BaseY1), Get(p, TVXPRObj::BaseY2)));
    widen(Get(p, TVXPRObj::X2), std::max(Get(p, TVXPRObj::Y1), Get(p, TVXPRObj::Y2)) + Get(p, TVXPRObj::Height));
  }
  // Every point is looked at once: for the extents, and to tell the operator now of points that
  // no evaluation can take (the evaluation of their line refuses them later).
  for (int i = 0; i < LineCount(); ++i) {
    TVXADObj* rec = FLines[size_t(i)].Line;
    if (!rec->HasDataStream()) continue;
    TPointCheck check;
    // Memory streams are read straight from their bytes; other streams go through LinePoints.
    if (auto* ms = dynamic_cast<TVXMemoryStream*>(&rec->DataStream())) {
      // In place, part by part: opening a large document reads its points once more, without
      // copying them all.
      constexpr size_t kPart = 4096;
      std::array<TChromPoint, kPart> part;
      // Points are 8 bytes each; a trailing fragment shorter than 8 bytes is not counted.
      const size_t n = ms->Bytes().size() / 8;
      for (size_t first = 0; first < n; first += kPart) {
        const size_t count = std::min(kPart, n - first);
        std::memcpy(part.data(), ms->Bytes().data() + first * 8, count * 8);
        for (size_t k = 0; k < count; ++k) {
          const TChromPoint p = ApplyMath(part[k]);
          widen(p.X, p.Y);
        }
        // The check result is passed back in so problems accumulate across parts; extents use
        // points after ApplyMath, the check uses the stored values.
        check = CheckPoints(std::span(part.data(), count), check);
      }
    } else {
      const std::vector<TChromPoint> points = LinePoints(i);
      for (const TChromPoint& p : points) widen(p.X, p.Y);
      check = CheckPoints(points);
    }
    if (!check.Clean()) LogLine("ERR: " + DataPointsText(FileName(), LineName(i), check));
  }
  // SelectLine(0) selects the first line, or -1 when there are none.
  SelectLine(0);
  if (ChromOptions().AutofixData) AutofixTimeAxis(true);
}

// An existing file is opened; otherwise a new document is built from the Vexnet default template,
// or the Pasive one when that is missing. A non-empty name is saved at once, even when the
// document came from a template.
std::unique_ptr<TAcqData> TAcqData::CreateFromTemplate(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::unique_ptr<TAcqData> doc;
  if (!fileName.empty() && fs::exists(fileName, ec)) {
    doc = std::make_unique<TAcqData>(fileName, dmOpen);
  } else {
    std::string dir = ChromOptions().TemplatesDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string tmpl = dir + "VexnetDefaultTemplate.VXT";
    if (!fs::exists(tmpl, ec)) tmpl = dir + "PasiveDefaultTemplate.VXT";
    doc = std::make_unique<TAcqData>(tmpl, dmNew);
  }
  float duration = Get(doc->Instrument(), TVXIObj::Duration);
  // A nonzero instrument duration sets the view to 0..duration in X and -0.1..2.0 in Y.
  if (duration != 0) doc->SetViewLimits(0, -0.1, duration, 2.0);
  if (!fileName.empty()) doc->FileObj().SaveToFile(fileName);
  return doc;
}

// ---------------------------------------------------------------- lines

void TAcqData::SelectLine(int i) { FCurrent = (i >= 0 && i < LineCount()) ? i : -1; }

// An unknown name leaves the selection as it was.
void TAcqData::SelectLineByName(const std::string& name) {
  for (int i = 0; i < LineCount(); ++i)
    if (LineName(i) == name) {
      SelectLine(i);
      return;
    }
}

// When the name is not found, FUsrDataIndex takes whatever line was already current.
void TAcqData::SetUsrDataIndex(const std::string& name) {
  SelectLineByName(name);
  int old = FUsrDataIndex;
  FUsrDataIndex = FCurrent;
  LogLine("UsrDataIndex: old=" + std::to_string(old) + " new=" + std::to_string(FUsrDataIndex));
}

// An address that matches no line returns 0, the index of the first line.
int TAcqData::LineByAddr(int32_t addr) const {
  for (int i = 0; i < LineCount(); ++i)
    if (FLines[size_t(i)].Addr == addr) return i;
  return 0;
}

// Nonzero addresses in line order, e.g. "10,11"; with none, the UVDetAddr option is returned.
std::string TAcqData::ReceiverAddrList() const {
  std::string out;
  for (const auto& rc : FLines)
    if (rc.Addr) out += (out.empty() ? "" : ",") + std::to_string(rc.Addr);
  return out.empty() ? ChromOptions().UVDetAddr : out;
}

// ---------------------------------------------------------------- points

TVXStream* TAcqData::CurrentStream() const {
  // The filtered stream takes precedence over the current line whenever FUseFiltered is set.
  if (FUseFiltered) return &FFiltered->DataStream();
  if (FCurrent < 0 || FCurrent >= LineCount()) return nullptr;
  return &FLines[size_t(FCurrent)].Line->DataStream();
}

int32_t TAcqData::PointCount() const {
  TVXStream* s = CurrentStream();
  return s ? int32_t(s->Size() / 8) : 0;
}

// x becomes x * FMultiplyX + FAddX, and likewise for y: multiply 60 and add 0 turn 1.5 into 90.
TChromPoint TAcqData::ApplyMath(TChromPoint p) const {
  if (!FMathActive) return p;
  return {p.X * FMultiplyX + FAddX, p.Y * FMultiplyY + FAddY};
}

// Rewinds every line cursor, the filtered stream and the counters.
void TAcqData::ResetRead() {
  for (auto& rc : FLines) rc.ReadPos = 0;
  if (FFiltered && FFiltered->HasDataStream()) FFiltered->DataStream().Seek(0);
  FReadIndex = 0;
  FDiluteCounter = 0;
}

// n >= 0 is an absolute point index; a negative n moves back from the current position, stopping
// at 0: a cursor at byte 80 (point 10) with n = -3 goes to byte 56.
void TAcqData::SeekPoint(int32_t n) {
  TVXStream* s = CurrentStream();
  if (!s) return;
  int64_t pos = int64_t(s->Position());
  if (!FUseFiltered) pos = FLines[size_t(FCurrent)].ReadPos;
  if (n >= 0) {
    pos = int64_t(n) * 8;
    FReadIndex = n;
  } else {
    pos = std::max<int64_t>(0, pos + int64_t(n) * 8);
    FReadIndex += n;
  }
  if (FUseFiltered)
    s->Seek(uint64_t(pos));
  else
    FLines[size_t(FCurrent)].ReadPos = int32_t(pos);
}

// With math active and FDilute above 1, FDilute points are read and only the last is returned:
// dilute 3 returns points 2, 5, 8. Reaching the end part-way through a dilution returns false.
bool TAcqData::ReadPoint(TChromPoint& p) {
  TVXStream* s = CurrentStream();
  if (!s) return false;
  const int32_t reads = FMathActive ? std::max(1, FDilute) : 1;
  for (int32_t k = 0; k < reads; ++k) {
    int64_t pos = FUseFiltered ? int64_t(s->Position()) : FLines[size_t(FCurrent)].ReadPos;
    if (pos + 8 > int64_t(s->Size())) return false;
    s->Seek(uint64_t(pos));
    if (s->Read(&p, 8) != 8) return false;
    if (!FUseFiltered) FLines[size_t(FCurrent)].ReadPos = int32_t(pos + 8);
  }
  FDiluteCounter = 0;
  p = ApplyMath(p);
  return true;
}

bool TAcqData::ReadIndexedPoint(TChromPoint& p, int32_t& index) {
  if (!ReadPoint(p)) return false;
  // FReadIndex grows by one per returned point, whatever the dilution.
  index = FReadIndex++;
  return true;
}

// The stream position is restored afterwards, and line cursors are not touched, so this can be
// mixed with ReadPoint.
bool TAcqData::ReadPointAt(int32_t i, TChromPoint& p) const {
  TVXStream* s = CurrentStream();
  if (!s || i < 0 || int64_t(i) * 8 + 8 > int64_t(s->Size())) return false;
  uint64_t saved = s->Position();
  s->Seek(uint64_t(i) * 8);
  bool ok = s->Read(&p, 8) == 8;
  s->Seek(saved);
  p = ApplyMath(p);
  return ok;
}

// Returns fewer than count at the end: with 10 points, first 8 and count 5 give 2; a first past
// the end gives 0.
int32_t TAcqData::ReadPointsAt(int32_t first, TChromPoint* out, int32_t count) const {
  TVXStream* s = CurrentStream();
  if (!s || first < 0 || count <= 0) return 0;
  const int64_t available = (int64_t(s->Size()) - int64_t(first) * 8) / 8;
  const int32_t n = int32_t(std::clamp<int64_t>(available, 0, count));
  if (n == 0) return 0;
  const uint64_t saved = s->Position();
  s->Seek(uint64_t(first) * 8);
  const int32_t read = int32_t(s->Read(out, size_t(n) * 8) / 8);
  s->Seek(saved);
  if (FMathActive)
    for (int32_t k = 0; k < read; ++k) out[k] = ApplyMath(out[k]);
  return read;
}

void TAcqData::WritePointAt(int32_t i, const TChromPoint& p) {
  TVXStream* s = CurrentStream();
  if (!s || i < 0) return;
  uint64_t saved = s->Position();
  s->Seek(uint64_t(i) * 8);
  s->Write(&p, 8);
  s->Seek(saved);
  // The write can grow the stream, so the line's byte size is refreshed.
  if (!FUseFiltered) FLines[size_t(FCurrent)].Size = int32_t(s->Size());
}

// A finite Y is clamped into the data limits whichever way round they are stored; a NaN Y is kept
// as is. Only finite points widen the extents.
void TAcqData::AppendPoint(TChromPoint p) {
  TVXStream* s = CurrentStream();
  if (!s) return;
  if (std::isfinite(p.Y))
    p.Y = float(std::clamp<double>(p.Y, std::min(FData_.MinY, FData_.MaxY), std::max(FData_.MinY, FData_.MaxY)));
  if (Finite(p)) {
    FExtents.MinX = std::min<double>(FExtents.MinX, p.X);
    FExtents.MaxX = std::max<double>(FExtents.MaxX, p.X);
    FExtents.MinY = std::min<double>(FExtents.MinY, p.Y);
    FExtents.MaxY = std::max<double>(FExtents.MaxY, p.Y);
  }
  uint64_t saved = s->Position();
  s->Seek(s->Size());
  s->Write(&p, 8);
  s->Seek(saved);
  if (!FUseFiltered) FLines[size_t(FCurrent)].Size = int32_t(s->Size());
}

// Binary search for the first point with X >= x, assuming X ascends: X 0, 1, 2 with x 1.5 gives
// index 2. When x is beyond every point, the last point is returned with index n.
bool TAcqData::FindPoint(double x, TChromPoint& p, int32_t& index) const {
  const int32_t n = PointCount();
  if (n <= 0) return false;
  int32_t lo = 0, hi = n;
  TChromPoint q;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    ReadPointAt(mid, q);
    if (double(q.X) < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= n) {
    ReadPointAt(n - 1, p);
    index = n;
    return true;
  }
  ReadPointAt(lo, p);
  index = lo;
  return true;
}

// Returns a copy with math applied and leaves the stream's position as it was.
std::vector<TChromPoint> TAcqData::LinePoints(int line) const {
  std::vector<TChromPoint> out;
  if (line < 0 || line >= LineCount()) return out;
  TVXADObj* rec = FLines[size_t(line)].Line;
  if (!rec->HasDataStream()) return out;
  TVXStream& s = rec->DataStream();
  if (auto* ms = dynamic_cast<TVXMemoryStream*>(&s)) {
    const auto* first = reinterpret_cast<const TChromPoint*>(ms->Bytes().data());
    out.assign(first, first + ms->Size() / 8);
  } else {
    out.resize(size_t(s.Size() / 8));
    uint64_t saved = s.Position();
    s.Seek(0);
    out.resize(s.Read(out.data(), out.size() * 8) / 8);
    s.Seek(saved);
  }
  if (FMathActive)
    for (TChromPoint& p : out) p = ApplyMath(p);
  return out;
}

void TAcqData::ClearData() {
  for (auto& rc : FLines) {
    rc.Line->DataStream().SetSize(0);
    rc.Size = 0;
    rc.ReadPos = 0;
  }
  FFiltered->DataStream().SetSize(0);
  FPeaks->DeleteChildren(0, 0);
  FBaseline->DeleteChildren(0, 0);
}

// Peaks starting after x and baseline segments starting at or after x go. Each line keeps its
// points up to the first later than x: X 0, 1, 2, 3 with x 1.5 keep three points; x <= 0 empties
// the lines.
void TAcqData::Truncate(double x) {
  if (std::isnan(x)) return;  // no time to cut at: every point stays
  for (int i = FPeaks->Count() - 1; i >= 0; --i)
    if (FPeaks->Child(i)->RecID() == VXPRID && Get(*FPeaks->Child(i), TVXPRObj::X1) > x) FPeaks->DeleteChild(i);
  for (int i = FBaseline->Count() - 1; i >= 0; --i)
    if (FBaseline->Child(i)->RecID() == VXBRID && Get(*FBaseline->Child(i), TVXBRObj::X1) >= x) FBaseline->DeleteChild(i);
  uint64_t keepFiltered = 0;
  for (auto& rc : FLines) {
    TVXStream& s = rc.Line->DataStream();
    const uint64_t n = s.Size() / 8;
    uint64_t keep = 0;
    if (x > 0) {
      // Up to and including the first point later than x.
      std::vector<TChromPoint> pts(n);
      uint64_t saved = s.Position();
      s.Seek(0);
      s.Read(pts.data(), n * 8);
      s.Seek(saved);
      keep = UpperBoundX(pts, x);
      if (keep < n) ++keep;
    }
    if (keep * 8 != s.Size()) {
      s.SetSize(keep * 8);
      rc.Line->Changed();
    }
    rc.Size = int32_t(s.Size());
    // The cursor is pulled back so it never points past the cut.
    rc.ReadPos = std::min(rc.ReadPos, rc.Size);
    keepFiltered = std::max(keepFiltered, keep * 8);
  }
  TVXStream& f = FFiltered->DataStream();
  // The filtered stream is cut to the longest kept line.
  if (f.Size() > keepFiltered) f.SetSize(keepFiltered);
}

// The step comes from the first two points; every later gap above twice the step, or not finite,
// is replaced by the previous X plus the step. Step 0.5 with X 0, 0.5, 1, 5, 5.5 gives 0, 0.5, 1,
// 1.5, 2, since each fixed point feeds the next gap. With write false it only reports.
bool TAcqData::AutofixTimeAxis(bool write) {
  bool clean = true;
  for (int li = 0; li < LineCount(); ++li) {
    TVXStream& s = FLines[size_t(li)].Line->DataStream();
    const uint64_t n = s.Size() / 8;
    if (n < 3) continue;
    std::vector<TChromPoint> pts(n);
    uint64_t saved = s.Position();
    s.Seek(0);
    s.Read(pts.data(), n * 8);
    const double step = double(pts[1].X) - double(pts[0].X);
    // A line without a usable step is left as it is.
    if (!(step > 0) || !std::isfinite(step)) {
      s.Seek(saved);
      continue;
    }
    bool repaired = false;  // this line's own repairs: other lines are not marked changed
    for (uint64_t i = 2; i < n; ++i) {
      const double d = double(pts[i].X) - double(pts[i - 1].X);
      if (d > 2 * step || !std::isfinite(d)) {
        pts[i].X = float(double(pts[i - 1].X) + step);
        repaired = true;
        if (write) {
          s.Seek(i * 8);
          s.Write(&pts[i], 8);
        }
      }
    }
    s.Seek(saved);
    if (repaired) clean = false;
    if (repaired && write) FLines[size_t(li)].Line->Changed();
  }
  return clean;
}

// ---------------------------------------------------------------- data math

void TAcqData::SetMath(int kind, double value) {
  // Kind 0 resets everything; kinds 1 to 4 set one factor; kind 5 sets dilution, rounded to
  // nearest, with non-finite or non-positive values becoming 1 and a cap of 1e9. Kinds 1 to 5 turn
  // math on whatever the value; an unknown kind changes nothing and does not recalculate.
  switch (kind) {
    case 0:
      FMultiplyX = FMultiplyY = 1;
      FAddX = FAddY = 0;
      FDilute = 1;
      FMathActive = false;
      break;
    case 1: FMultiplyX = float(value); FMathActive = true; break;
    case 2: FMultiplyY = float(value); FMathActive = true; break;
    case 3: FAddX = float(value); FMathActive = true; break;
    case 4: FAddY = float(value); FMathActive = true; break;
    case 5: {
      double r = std::isfinite(value) ? std::nearbyint(value) : 1;
      FDilute = r <= 0 ? 1 : int32_t(std::min(r, 1e9));
      FMathActive = true;
      break;
    }
    default: return;
  }
  FDiluteCounter = 0;
  Recalculate();
}

// The transform is written into the current stream and then reset, so stored points are not
// transformed twice; dilution does not change the stored points.
void TAcqData::MakeMathPermanent() {
  TVXStream* s = CurrentStream();
  if (s && FMathActive) {
    const uint64_t n = s->Size() / 8;
    std::vector<TChromPoint> pts(n);
    s->Seek(0);
    s->Read(pts.data(), n * 8);
    for (auto& p : pts) p = ApplyMath(p);
    s->Seek(0);
    s->Write(pts.data(), n * 8);
    if (!FUseFiltered) FLines[size_t(FCurrent)].Line->Changed();
  }
  SetMath(0, 0);
}

void TAcqData::Recalculate() {
  // Peaks are recalculated only once construction has finished and a spectrum is attached.
  if (FSpectrum && FCreated) FSpectrum->RecalcPeaks();
}

// ---------------------------------------------------------------- limits and screen

void TAcqData::ResetExtents() {
  // Extents start inverted, minimum at the data maximum, so the first widened point sets both
  // ends.
  FExtents.MinX = FData_.MaxX;
  FExtents.MinY = FData_.MaxY;
  FExtents.MaxX = FData_.MinX;
  FExtents.MaxY = FData_.MinY;
}

void TAcqData::SetViewLimits(double minX, double minY, double maxX, double maxY) {
  FView_ = TLimits{minX, minY, maxX, maxY};
  if (FView) {
    TVXObj* vl = FView->FindChild(VXVLID);
    if (!vl) vl = FView->Add(VXVLID);
    // The record stores X divided by 60: 300 becomes 5.
    Set(*vl, TVXVLObj::MinX, float(minX / 60));
    Set(*vl, TVXVLObj::MaxX, float(maxX / 60));
    Set(*vl, TVXVLObj::MinY, float(minY));
    Set(*vl, TVXVLObj::MaxY, float(maxY));
  }
  // A zero span only informs the operator; the limits are kept.
  if (FView_.SpanX() == 0 || FView_.SpanY() == 0) Ask(TPromptKind::Information, Tr("Zero spectrum ViewLimit size"));
}

void TAcqData::SetDataLimits(double minX, double minY, double maxX, double maxY) {
  FData_ = TLimits{minX, minY, maxX, maxY};
  if (FData_.SpanX() == 0 || FData_.SpanY() == 0) Ask(TPromptKind::Information, Tr("Zero spectrum limit size"));
}

// Pixel to data: X is MinX + (x - Left) * SpanX / width in pixels, counting both edges; Y runs
// upward from Bottom. Left 0, Right 99, MinX 0, SpanX 100: x 50 gives 50.
TChromPoint TAcqData::FromScreen(int x, int y, const TPixelRect& r) const {
  if (r.Left == r.Right || r.Top == r.Bottom) throw EAcqData("FromScreen: empty rectangle");
  const TLimits& v = FView_;
  return {float(v.MinX + double(x - r.Left) * v.SpanX() / (r.Right - r.Left + 1)),
          float(v.MinY + double(r.Bottom - y + 1) * v.SpanY() / (r.Bottom - r.Top + 1))};
}

// ---------------------------------------------------------------- method, instrument

namespace {

// Replaces `target` by the first record of its tag in a file; false (and the warning) when the
// file holds none.
bool ReplaceFromFile(TVXObj& target, const std::string& fileName, std::string_view missing) {
  TVXFObj file;
  file.LoadFromFile(fileName);
  TVXObj* found = nullptr;
  if (!file.FindDescendant(target.RecID(), 1, found)) {
    Ask(TPromptKind::Information, std::string(Tr(missing)) + fileName);
    return false;
  }
  target.Assign(*found);
  target.SetFlag(rfNoDelete, true);  // the copied header carries the file's flags
  return true;
}

}  // namespace

// The method's baseline, filter and peaks are bound again from the replaced record, and any cached
// calibration is dropped.
bool TAcqData::LoadMethod(const std::string& fileName) {
  if (!ReplaceFromFile(*FMethod, fileName, "No method find in file ")) return false;
  Set(*FMethod, TVXMObj::MethodTemplate, fileName);
  FMethodBaseline = BindChild<TVXBObj>(*FMethod, VXBID);
  FMethodFilter = BindChild<TVXMFObj>(*FMethod, VXMFID);
  FMethodPeaks = BindChild<TVXPObj>(*FMethod, VXPID);
  DropCalibration();
  return true;
}

void TAcqData::SaveMethod(const std::string& fileName) {
  Set(*FMethod, TVXMObj::MethodFileName, fileName);
  FMethod->SaveToFile(fileName);
}

bool TAcqData::LoadInstrument(const std::string& fileName) {
  if (!ReplaceFromFile(*FInstrument, fileName, "No Instrument found in file ")) return false;
  Set(*FInstrument, TVXIObj::InstrumentTemplate, fileName);
  return true;
}

void TAcqData::SaveInstrument(const std::string& fileName) {
  Set(*FInstrument, TVXIObj::InstrumentFileName, fileName);
  FInstrument->SaveToFile(fileName);
}

void TAcqData::DropCalibration() {
  CalibrationRecord = nullptr;
  CalibrationCache.reset();
}

// Ignored for a calibration standard and when the file is this document itself; otherwise amounts
// are recalculated.
void TAcqData::SetCalibrationFile(const std::string& fileName) {
  if (Get(*FSample, TVXAObj::CalibrationStandard)) return;
  if (fileName == FileName()) return;
  Set(*FMethod, TVXMObj::UseCalibrationFile, true);
  Set(*FMethod, TVXMObj::CalibrationFileName, fileName);
  DropCalibration();
  if (FSpectrum) FSpectrum->CalcAmounts();
}

// ---------------------------------------------------------------- saving

std::vector<TExportLine> TAcqData::ExportedLines() const {
  std::vector<int> order;
  if (FCurrent >= 0 && FCurrent < LineCount()) order.push_back(FCurrent);
  for (int i = 0; i < LineCount(); ++i)
    if (i != FCurrent) order.push_back(i);
  std::vector<TExportLine> lines;
  for (int i : order) {
    TExportLine l;
    l.Name = LineName(i);
    l.Points = &FLines[size_t(i)].Line->DataStream();
    // The line's peaks; peaks without a line name belong to the first line.
    for (int k = 0; k < FPeaks->Count(); ++k) {
      auto* p = dynamic_cast<TVXPRObj*>(FPeaks->Child(k));
      if (!p) continue;
      const std::string of = Get(*p, TVXPRObj::DataName);
      // Peaks without a DataName go to line index 0, which is not always the first line exported.
      if (of.empty() ? i != 0 : of != l.Name) continue;
      l.Peaks.push_back({Get(*p, TVXPRObj::PeakName), Get(*p, TVXPRObj::X), Get(*p, TVXPRObj::X1),
                         Get(*p, TVXPRObj::X2), Get(*p, TVXPRObj::Width), Get(*p, TVXPRObj::Height),
                         Get(*p, TVXPRObj::AreaSize), Get(*p, TVXPRObj::Amount)});
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

// .VXT strips data, peaks and baseline and clears the instrument's read-only flag; .VXC marks a
// calibration standard; .VXF and .ASC are saved directly; any other extension goes to the
// exporter.
void TAcqData::SaveAs(const std::string& fileName) {
  const std::string ext = ExtUpper(fileName);
  if (ext == ".VXT") {
    FPeaks->DeleteChildren(0, 0);
    FBaseline->DeleteChildren(0, 0);
    for (auto& rc : FLines) {
      rc.Line->DataStream().SetSize(0);
      rc.Size = rc.ReadPos = 0;
    }
    FFiltered->DataStream().SetSize(0);
    FInstrument->SetFlag(rfReadOnly, false);
  } else if (ext == ".VXC") {
    Set(*FSample, TVXAObj::CalibrationStandard, true);
  } else if (ext != ".VXF" && ext != ".ASC") {
    // Every data line goes out, the current one first; the document keeps its name.
    if (!ExportLines(fileName, ExportedLines(), FSample))
      throw EInvalidFileExt(std::string(Tr("Unsupported file extension")) + ": " + fileName);
    return;
  }
  FFile->SaveToFile(fileName);
}

}  // namespace elx
