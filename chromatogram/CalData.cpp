/*
 * Builds a calibration document on top of a data file. The constructor loads or names the file,
 * then finds or adds the calibration record, with its source list and its composed-peak list
 * beneath it. AddSourceFile records standard analyses by name relative to the default folder.
 * ComposePeaks reopens each standard read-only and merges its peaks by name into composed peaks,
 * adding one level per occurrence. It then averages the weighted response and time, drops peaks
 * missing from some file when the peak-find kind demands all, sorts the levels and logs curves
 * that cannot be fitted.
 */
#include "chromatogram/CalData.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "chromatogram/Fitter.h"
#include "chromatogram/Spectrum.h"
#include "core/Services.h"
#include "core/VXObjFields.h"

namespace elx {

namespace fs = std::filesystem;

TCalData::TCalData(const std::string& fileName, int mode) {
  FMode = mode;
  std::error_code ec;
  if (mode == dmOpen || mode == dmReadOnly) {
    // A failed existence check counts as a missing file, because the error code form does not
    // throw.
    if (!fs::exists(fileName, ec)) throw EAcqData(std::string(Tr("Can not open file")) + " " + fileName);
    FFile->LoadFromFile(fileName);
    if (mode == dmReadOnly) FFile->SetReadOnly(true);
  } else if (!fileName.empty()) {
    FFile->SetFileName(fileName);
  }
  FCalib = static_cast<TVXCObj*>(FFile->FindOrAddChild(VXCID));
  FSources = static_cast<TUCFObj*>(FCalib->FindOrAddChild(UCFID));
  FPeaks = static_cast<TUCPObj*>(FCalib->FindOrAddChild(UCPID));
  // The flag is cleared only after the records are found or added, so an opened file starts
  // unmodified even when a record had to be added.
  if (mode == dmOpen || mode == dmReadOnly) FFile->SetModified(false);
  FCreated = true;
}

void TCalData::SetDefDir(const std::string& folder) {
  std::string d = folder;
  // The trailing slash lets AddSourceFile join by plain concatenation, e.g. "std" becomes "std/";
  // an empty folder stays empty.
  if (!d.empty() && d.back() != '/') d += '/';
  Set(*FSources, TUCFObj::DefDir, d);
}

std::string TCalData::DefDir() const { return Get(*FSources, TUCFObj::DefDir); }

TVXObj* TCalData::AddSourceFile(const std::string& fileName) {
  const std::string base = DefDir();
  // Only a name without '/' is joined, e.g. "a.vxf" with DefDir "data/" gives "data/a.vxf"; with
  // an empty DefDir the name is kept as given.
  std::string full = fileName.find('/') == std::string::npos && !base.empty() ? base + fileName : fileName;
  TVXObj* r = FSources->Add(UCFRID);
  Set(*r, TUCFRObj::FileNameField, RelativeFileName(full, base, ""));
  return r;
}

void TCalData::ComposePeaks(TCurveFitType fitType, TResponseBase responseBase, TOriginUse originUse) {
  FPeaks->UpdateLock();
  try {
    // Every composed peak is rebuilt from scratch, so repeated calls do not add onto earlier sums
    // and levels.
    FPeaks->DeleteChildren(UCPRID, 0);
    int files = 0;
    for (int i = 0; i < FSources->Count(); ++i) {
      TVXObj* src = FSources->Child(i);
      if (src->RecID() != UCFRID) continue;
      ++files;
      const std::string name = FullFileName(Get(*src, TUCFRObj::FileNameField), DefDir(), "");
      // A weight of 0 counts as 1.
      const float w = Get(*src, TUCFRObj::Weight) == 0 ? 1.0f : Get(*src, TUCFRObj::Weight);
      TAcqData standard(name, TDataFile::dmReadOnly);
      TVXObj& peaks = standard.Peaks();
      std::vector<TVXObj*> inThisFile;  // a name found twice in one file is one file
      for (int k = 0; k < peaks.Count(); ++k) {
        TVXObj* p = peaks.Child(k);
        if (p->RecID() != VXPRID) continue;
        const std::string peakName = Get(*p, TVXPRObj::PeakName);
        if (peakName.empty()) continue;
        TVXObj* cp = nullptr;
        // Linear search by name; the first composed peak with that name is reused.
        for (int j = 0; j < FPeaks->Count() && !cp; ++j)
          if (FPeaks->Child(j)->RecID() == UCPRID && Get(*FPeaks->Child(j), TUCPRObj::PeakName) == peakName)
            cp = FPeaks->Child(j);
        if (!cp) {
          cp = FPeaks->Add(UCPRID);
          Set(*cp, TUCPRObj::PeakName, peakName);
          Set(*cp, TUCPRObj::DataName, Get(*p, TVXPRObj::DataName));
          Set(*cp, TUCPRObj::CurveFitType, fitType);
          Set(*cp, TUCPRObj::ResponseBase, responseBase);
          Set(*cp, TUCPRObj::OriginUse, originUse);
        }
        // The unit of the levels' amounts: the first standard that names one.
        if (Get(*cp, TUCPRObj::AmountUnit).empty()) Set(*cp, TUCPRObj::AmountUnit, Get(*p, TVXPRObj::AmountUnit));
        // FromFileCount grows at most once per file per composed peak; the AND check below
        // compares it with the number of files.
        if (std::find(inThisFile.begin(), inThisFile.end(), cp) == inThisFile.end()) {
          inThisFile.push_back(cp);
          Set(*cp, TUCPRObj::FromFileCount, Get(*cp, TUCPRObj::FromFileCount) + 1);
        }
        // Weighted sums, divided by WeightSum after all files are read: responses 10 (weight 1)
        // and 20 (weight 3) average to (10 + 60) / 4 = 17.5.
        Set(*cp, TUCPRObj::WeightSum, Get(*cp, TUCPRObj::WeightSum) + w);
        Set(*cp, TUCPRObj::Response, Get(*cp, TUCPRObj::Response) + w * Get(*p, TVXPRObj::Response));
        Set(*cp, TUCPRObj::X, Get(*cp, TUCPRObj::X) + w * Get(*p, TVXPRObj::X));
        TVXObj* level = cp->Add(UCPLID);
        // The response base was set when the composed peak was created in this call, so every
        // level of a peak uses the same measure.
        const bool byHeight = Get(*cp, TUCPRObj::ResponseBase) == TResponseBase::rbHeight;
        Set(*level, TUCPLObj::Response, byHeight ? Get(*p, TVXPRObj::Height) : Get(*p, TVXPRObj::AreaSize));
        Set(*level, TUCPLObj::Amount, Get(*p, TVXPRObj::Amount));
        Set(*level, TUCPLObj::Weight, w);
      }
    }
    // With the AND kind a peak must appear in every counted source file to stay.
    const bool all = Get(*FCalib, TVXCObj::PeakFindKind) == TPeakFindKind::pfkAND;
    // Walking backwards keeps the indices of unvisited peaks valid when one is deleted.
    for (int j = FPeaks->Count() - 1; j >= 0; --j) {
      TVXObj* cp = FPeaks->Child(j);
      if (cp->RecID() != UCPRID) continue;
      if (all && Get(*cp, TUCPRObj::FromFileCount) < files) {
        FPeaks->DeleteChild(j);
        continue;
      }
      const float ws = Get(*cp, TUCPRObj::WeightSum);
      // A zero weight sum leaves the sums undivided instead of dividing by zero.
      if (ws != 0) {
        Set(*cp, TUCPRObj::Response, Get(*cp, TUCPRObj::Response) / ws);
        Set(*cp, TUCPRObj::X, Get(*cp, TUCPRObj::X) / ws);
      }
      // Levels in rising response, then the curve through them.
      TVXObj* probe = cp->Count() ? cp->Child(0) : nullptr;
      if (probe) {
        int col = probe->Fields().IndexOf("Response");
        cp->SetSortField(col);
      }
      // A peak whose curve fails is logged but kept.
      if (const std::string why = TQuantitation::CurveFailure(*cp); !why.empty())
        LogLine("ERR: Calibration: curve of " + Get(*cp, TUCPRObj::PeakName) + " not fitted: " + why);
    }
  } catch (...) {
    // The update lock is released on the failure path too before the error is passed on.
    FPeaks->UpdateUnlock();
    throw;
  }
  FPeaks->UpdateUnlock();
}

}  // namespace elx
