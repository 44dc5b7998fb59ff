#pragma once
// The chromatography interchange format (ANDI/AIA) on netCDF: the detector signal as
// "ordinate_values" with its sampling interval, the sample name and the injection time.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/foreign/ForeignErrors.h"

namespace elx {

struct TAiaChromatogram {
  std::vector<float> Values;             // ordinate_values
  double SamplingInterval = 1;           // seconds between values (actual_sampling_interval)
  double DelayTime = 0;                  // seconds from injection to the first value
  std::string SampleName;                // sample_name
  std::string InjectionTimestamp;        // injection_date_time_stamp, "YYYYMMDDhhmmss+zzzz"
  std::string DetectorUnit;              // detector_unit
};

// Throws EForeignFormat with one line when the file is no netCDF file or lacks the signal.
TAiaChromatogram ReadAiaFile(const std::string& path);
// The same from the bytes of a file; `name` is the file name for messages.
TAiaChromatogram ReadAiaBytes(std::span<const uint8_t> bytes, const std::string& name);
// Written through the safe save (core/SafeFile.h): a failure leaves the old file, never a half
// one.
void WriteAiaFile(const std::string& path, const TAiaChromatogram& data);

}  // namespace elx
