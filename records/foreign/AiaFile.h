#pragma once
// The chromatography interchange format (ANDI/AIA) on netCDF: the detector signal as
// "ordinate_values" with its sampling interval, the sample name and the injection time.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/foreign/ForeignErrors.h"

namespace elx {

// One row of the peak table (times in seconds).
struct TAiaPeak {
  std::string Name;                      // peak_name
  float RetentionTime = 0;               // peak_retention_time
  float StartTime = 0, EndTime = 0;      // peak_start_time, peak_end_time
  float Width = 0;                       // peak_width
  float Area = 0, Height = 0;            // peak_area, peak_height
  float Amount = 0;                      // peak_amount
};

struct TAiaChromatogram {
  std::vector<float> Values;             // ordinate_values
  double SamplingInterval = 1;           // seconds between values (actual_sampling_interval)
  double DelayTime = 0;                  // seconds from injection to the first value
  // The time of each value in seconds when the sampling is not uniform (raw_data_retention,
  // in the retention_unit of the file); empty: DelayTime and SamplingInterval give the times.
  std::vector<double> Times;
  std::string SampleName;                // sample_name
  std::string InjectionTimestamp;        // injection_date_time_stamp, "YYYYMMDDhhmmss+zzzz"
  std::string DetectorName;              // detector_name
  std::string DetectorUnit;              // detector_unit
  std::vector<TAiaPeak> Peaks;           // written only (peak_number and the peak_ variables)
};

// Throws EForeignFormat with one line when the file is no netCDF file or lacks the signal.
TAiaChromatogram ReadAiaFile(const std::string& path);
// The same from the bytes of a file; `name` is the file name for messages.
TAiaChromatogram ReadAiaBytes(std::span<const uint8_t> bytes, const std::string& name);
// Written through the safe save (core/SafeFile.h): a failure leaves the old file, never a half
// one.
void WriteAiaFile(const std::string& path, const TAiaChromatogram& data);

}  // namespace elx
