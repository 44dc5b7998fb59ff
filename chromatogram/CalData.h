#pragma once
// A composed calibration: source analyses and, per peak name, the calibration curve built from
// their levels.
#include <string>

#include "chromatogram/AcqData.h"

namespace elx {

class TCalData : public TDataFile {
 public:
  // Opens an existing calibration (mode 1, 2) or starts a new one (mode 0, 3).
  TCalData(const std::string& fileName, int mode);

  TVXCObj& Calibration() const { return *FCalib; }
  TUCFObj& Sources() const { return *FSources; }
  TUCPObj& ComposedPeaks() const { return *FPeaks; }

  // A calibration always counts as holding data: an unnamed one asks before it is dropped.
  bool HasData() const override { return true; }

  void SetDefDir(const std::string& folder);
  std::string DefDir() const;
  // Adds a standard analysis; a name without a folder is taken relative to DefDir.
  TVXObj* AddSourceFile(const std::string& fileName);
  // Builds the composed peaks from every source file and fits their curves.
  void ComposePeaks(TCurveFitType fitType, TResponseBase responseBase, TOriginUse originUse);

 private:
  TVXCObj* FCalib = nullptr;
  TUCFObj* FSources = nullptr;
  TUCPObj* FPeaks = nullptr;
};

}  // namespace elx
