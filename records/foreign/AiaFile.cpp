// AIA/ANDI chromatography files: netCDF classic files with the administrative, sample and
// detection attributes of the interchange template and the raw data variables (categories C1
// and C2: no peak table).
#include "records/foreign/AiaFile.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "core/NumText.h"
#include "core/SafeFile.h"
#include "core/Services.h"
#include "records/foreign/CdfLayout.h"

namespace elx {

namespace {

// Most values read (a week at 100 values a second) or written.
constexpr size_t kMaxPoints = size_t(1) << 26;
// Longest text attribute read.
constexpr size_t kMaxTextAttribute = size_t(1) << 16;
// The header of a classic file must lie within its first bytes.
constexpr size_t kMaxHeaderBytes = size_t(4) << 20;
// Zeros after the bytes of a file read from memory.
constexpr size_t kMemoryPadding = size_t(64) << 10;
// Values converted at a time when they are not read as singles directly.
constexpr size_t kChunk = 65536;

constexpr const char* kValues = "ordinate_values";
constexpr const char* kInterval = "actual_sampling_interval";
constexpr const char* kDelay = "actual_delay_time";
constexpr const char* kTimes = "raw_data_retention";

// Every format error goes through here, so callers see one exception type, EForeignFormat, with
// the path or given name ahead of the message.
[[noreturn]] void Fail(const std::string& file, const std::string& what) {
  throw EForeignFormat("AIA file " + file + ": " + what);
}

// The double a single stands for: its shortest decimal text (a single 0.01 read as 0.01, not as
// 0.009999999776).
double DecimalOf(float f) {
  // The buffer of 32 chars is far longer than any shortest float text. to_chars with no precision
  // gives the shortest text that reads back as the same single, and from_chars parses that text as
  // a double. If parsing fails, d keeps the plain widened value. Example: the single nearest 0.2
  // becomes the text "0.2" and then the double 0.2, not 0.200000003.
  std::array<char, 32> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), f);
  double d = f;
  std::from_chars(buf.data(), end, d);
  return d;
}

// An open netCDF dataset, closed when it goes.
class TNcDataset {
 public:
  // Takes the id of an already opened dataset. A negative id means there is nothing to close.
  explicit TNcDataset(int id) : FId(id) {}
  ~TNcDataset() {
    if (FId >= 0) nc_close(FId);
  }
  TNcDataset(const TNcDataset&) = delete;
  TNcDataset& operator=(const TNcDataset&) = delete;
  int Id() const { return FId; }
  // The id is set to -1 before closing, so the destructor does not close it a second time. The
  // library status is returned because closing a created file writes it out, and WriteAiaFile
  // reports a failure there.
  int Close() {
    int id = FId;
    FId = -1;
    return nc_close(id);
  }

 private:
  int FId;
};

// The layout is checked from the raw header bytes against the true size before netCDF opens
// anything. Its result is not kept; only the throw matters, and the throw is rewrapped with this
// file's name.
void CheckLayout(std::span<const uint8_t> head, uint64_t fileSize, const std::string& name) {
  try {
    ReadCdfLayout(head, fileSize);
  } catch (const EForeignFormat& e) {
    Fail(name, e.what());
  }
}

// In netCDF numbering NC_CHAR lies between NC_BYTE and NC_UINT64, so it is excluded by name.
// NC_STRING and user-defined types lie above NC_UINT64 and fail the range test.
bool IsNumericType(nc_type t) { return t >= NC_BYTE && t <= NC_UINT64 && t != NC_CHAR; }

// Reads the chromatogram from an open dataset whose layout has been checked.
class TAiaReader {
 public:
  // FName is stored as a reference, so the name must outlive the reader. Both read functions build
  // and use the reader within one expression.
  TAiaReader(int id, const std::string& name) : FId(id), FName(name) {}

  // Values are read first because ReadValues sets FValuesVar and fixes the count that the times
  // must match. The sampling interval is required, and must be positive, only when there are no
  // times. With times, a missing interval is stored as 0 and a non-positive one is kept as it is.
  TAiaChromatogram Read() {
    TAiaChromatogram c;
    c.Values = ReadValues();
    c.Times = ReadTimes(c.Values.size());
    std::optional<double> interval = ReadScalar(kInterval);
    if (!interval && c.Times.empty()) Fail(FName, std::string("no ") + kInterval);
    if (interval && *interval <= 0 && c.Times.empty()) Fail(FName, std::string(kInterval) + " is not positive");
    c.SamplingInterval = interval.value_or(0);
    c.DelayTime = ReadScalar(kDelay).value_or(0);
    c.SampleName = ReadText(NC_GLOBAL, "sample_name");
    c.DetectorName = ReadText(NC_GLOBAL, "detector_name");
    c.InjectionTimestamp = ReadText(NC_GLOBAL, "injection_date_time_stamp");
    c.DetectorUnit = ReadText(NC_GLOBAL, "detector_unit");
    // The global detector_unit wins. The units attribute of the values variable is used only when
    // the global one is empty or missing.
    if (c.DetectorUnit.empty() && FValuesVar >= 0) c.DetectorUnit = ReadText(FValuesVar, "units");
    return c;
  }

 private:
  void Check(int status, const std::string& what) const {
    if (status != NC_NOERR) Fail(FName, what + ": " + nc_strerror(status));
  }

  // Accepts any numeric type of rank one, up to kMaxPoints values. Plain singles are read straight
  // into the result. Any other type, or any scale or offset, goes through doubles as value × scale
  // + offset, with defaults 1 and 0.
  std::vector<float> ReadValues() {
    int var = -1;
    if (nc_inq_varid(FId, kValues, &var) != NC_NOERR) Fail(FName, std::string("no ") + kValues);
    FValuesVar = var;
    int ndims = 0;
    nc_type type = NC_NAT;
    Check(nc_inq_varndims(FId, var, &ndims), kValues);
    Check(nc_inq_vartype(FId, var, &type), kValues);
    if (ndims != 1) Fail(FName, std::string(kValues) + " is no list of values");
    if (!IsNumericType(type)) Fail(FName, std::string(kValues) + " is not numeric");
    int dim = -1;
    size_t count = 0;
    Check(nc_inq_vardimid(FId, var, &dim), kValues);
    Check(nc_inq_dimlen(FId, dim, &count), kValues);
    if (count > kMaxPoints)
      Fail(FName, std::string(kValues) + " holds " + std::to_string(count) + " values, more than " +
                      std::to_string(kMaxPoints));

    std::optional<double> scale = ScalingAttribute(var, "scale_factor");
    std::optional<double> offset = ScalingAttribute(var, "add_offset");
    std::vector<float> values(count);
    // An empty variable is not read at all.
    if (type == NC_FLOAT && !scale && !offset) {
      if (count > 0) CheckRange(nc_get_var_float(FId, var, values.data()));
    } else {
      // Integers of a detector and doubles are scaled in double precision, a slice at a time.
      std::vector<double> buf(std::min(count, kChunk));
      for (size_t start = 0; start < count; start += kChunk) {
        size_t n = std::min(kChunk, count - start);
        CheckRange(nc_get_vara_double(FId, var, &start, &n, buf.data()));
        for (size_t i = 0; i < n; ++i)
          values[start + i] = float(buf[i] * scale.value_or(1) + offset.value_or(0));
      }
    }
    // This scan catches NaN or infinite values stored in the file. It also catches scaled results
    // that overflow a single, such as 1e30 with a scale_factor of 1e10. The position in the
    // message counts from 1.
    auto bad = std::find_if(values.begin(), values.end(), [](float v) { return !std::isfinite(v); });
    if (bad != values.end())
      Fail(FName, "ordinate value " + std::to_string(bad - values.begin() + 1) + " is not a finite number");
    return values;
  }

  // The actual sampling times (raw_data_retention), in seconds, when the file has them: one
  // finite time per value, never going backwards; none when the file has no such variable.
  std::vector<double> ReadTimes(size_t count) {
    int var = -1;
    // A missing times variable is not an error; the caller then relies on the sampling interval.
    if (nc_inq_varid(FId, kTimes, &var) != NC_NOERR) return {};
    int ndims = 0;
    nc_type type = NC_NAT;
    Check(nc_inq_varndims(FId, var, &ndims), kTimes);
    Check(nc_inq_vartype(FId, var, &type), kTimes);
    if (ndims != 1 || !IsNumericType(type)) Fail(FName, std::string(kTimes) + " is no list of numbers");
    int dim = -1;
    size_t n = 0;
    Check(nc_inq_vardimid(FId, var, &dim), kTimes);
    Check(nc_inq_dimlen(FId, dim, &n), kTimes);
    // There must be exactly one time per value. Example: 100 values with 99 times fail.
    if (n != count)
      Fail(FName, std::string(kTimes) + " holds " + std::to_string(n) + " times for " + std::to_string(count) + " values");
    std::vector<double> times(n);
    if (n > 0) Check(nc_get_var_double(FId, var, times.data()), kTimes);
    std::string unit = ReadText(NC_GLOBAL, "retention_unit");
    // The unit is compared in lower case, and only its start matters. Example: "Minutes" becomes
    // "minutes", which starts with "min", so a time of 1.5 becomes 90 s. Any other unit, or none,
    // is taken as seconds.
    for (char& ch : unit) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const double scale = unit.rfind("min", 0) == 0 ? 60 : 1;
    for (size_t i = 0; i < n; ++i) {
      times[i] *= scale;
      // Each time must stay finite after narrowing to a single, so 1e39, finite as a double,
      // fails. Equal neighbouring times pass; only a decrease fails.
      if (!std::isfinite(times[i]) || !std::isfinite(float(times[i])))
        Fail(FName, std::string(kTimes) + " " + std::to_string(i + 1) + " is not a finite number");
      if (i > 0 && times[i] < times[i - 1])
        Fail(FName, std::string(kTimes) + " " + std::to_string(i + 1) + " goes backwards");
    }
    return times;
  }

  // A value that does not fit the requested type gives NC_ERANGE, which gets its own message.
  // Every other failure gets the library text.
  void CheckRange(int status) const {
    if (status == NC_ERANGE) Fail(FName, std::string(kValues) + " exceed the range of single values");
    Check(status, kValues);
  }

  // scale_factor / add_offset: one finite number, or none.
  std::optional<double> ScalingAttribute(int var, const char* name) {
    nc_type type = NC_NAT;
    size_t len = 0;
    if (nc_inq_att(FId, var, name, &type, &len) != NC_NOERR || !IsNumericType(type)) return std::nullopt;
    if (len != 1) Fail(FName, std::string(kValues) + ":" + name + " is not one number");
    double v = 0;
    Check(nc_get_att_double(FId, var, name, &v), name);
    if (!std::isfinite(v)) Fail(FName, std::string(kValues) + ":" + name + " is not a finite number");
    return v;
  }

  // The first value of a numeric variable; none when it is missing or holds no value.
  std::optional<double> ReadScalar(const char* name) {
    int var = -1;
    if (nc_inq_varid(FId, name, &var) != NC_NOERR) return std::nullopt;
    int ndims = 0;
    nc_type type = NC_NAT;
    Check(nc_inq_varndims(FId, var, &ndims), name);
    Check(nc_inq_vartype(FId, var, &type), name);
    if (!IsNumericType(type)) Fail(FName, std::string(name) + " is not numeric");
    // The size is clamped at zero before the vector is sized from the library's count.
    std::vector<int> dims(size_t(std::max(ndims, 0)));
    if (ndims > 0) Check(nc_inq_vardimid(FId, var, dims.data()), name);
    for (int d : dims) {
      size_t len = 0;
      Check(nc_inq_dimlen(FId, d, &len), name);
      if (len == 0) return std::nullopt;
    }
    const std::vector<size_t> first(dims.size(), 0);
    double v = 0;
    if (type == NC_FLOAT) {
      float f = 0;
      Check(nc_get_var1_float(FId, var, first.data(), &f), name);
      // Singles pass through DecimalOf so that an interval stored as 0.1 reads as 0.1. Non-finite
      // singles are only widened, so the check below rejects them.
      v = std::isfinite(f) ? DecimalOf(f) : double(f);
    } else {
      Check(nc_get_var1_double(FId, var, first.data(), &v), name);
    }
    if (!std::isfinite(v)) Fail(FName, std::string(name) + " is not a finite number");
    return v;
  }

  // A text attribute up to its first NUL, without trailing blanks; empty when missing or not
  // text.
  std::string ReadText(int var, const char* name) {
    nc_type type = NC_NAT;
    size_t len = 0;
    // A missing attribute, or one that is not text, reads as empty. A text attribute longer than
    // 64 KiB is an error.
    if (nc_inq_att(FId, var, name, &type, &len) != NC_NOERR || type != NC_CHAR) return {};
    if (len > kMaxTextAttribute) Fail(FName, std::string(name) + " is longer than " + std::to_string(kMaxTextAttribute) + " bytes");
    std::string s(len, '\0');
    if (len > 0) Check(nc_get_att_text(FId, var, name, s.data()), name);
    // find returns npos when there is no NUL, and min then keeps the whole text. Example: "UV
    // \0\0" is cut to "UV  ", and the loop below trims it to "UV".
    s.resize(std::min(s.find('\0'), s.size()));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
  }

  int FId;
  const std::string& FName;
  // Stays -1 until ReadValues has found the values variable. Read checks it before the units
  // fallback.
  int FValuesVar = -1;
};

// "YYYYMMDDhhmmss+zzzz" of a local day count; the zone is the system's for that moment.
std::string AiaTimestamp(double days) {
  if (!std::isfinite(days) || days < 0 || days > 3e6) return {};
  int64_t total = int64_t(std::llround(days * 86400.0));
  int64_t day = total / 86400, second = total % 86400;
  int y = 0, m = 0, d = 0;
  CivilFromDays(day, y, m, d);
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = int(second / 3600);
  t.tm_min = int(second / 60 % 60);
  t.tm_sec = int(second % 60);
  t.tm_isdst = -1;
  std::array<char, 40> buf;
  int n = std::snprintf(buf.data(), buf.size(), "%04d%02d%02d%02d%02d%02d", y, m, d, t.tm_hour, t.tm_min, t.tm_sec);
  std::string out(buf.data(), size_t(n));
  if (std::mktime(&t) != std::time_t(-1)) {
    long minutes = t.tm_gmtoff / 60;
    std::snprintf(buf.data(), buf.size(), "%c%02ld%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                  std::labs(minutes) % 60);
    out += buf.data();
  }
  return out;
}

// Defines and fills one file.
class TAiaWriter {
 public:
  // The name is used only in error messages and must outlive the writer.
  TAiaWriter(int id, const std::string& name) : FId(id), FName(name) {}

  // The library needs this order: attributes, dimensions and variables in define mode, then
  // nc_enddef, then data. Every variable defined here is written below, so filling is switched
  // off.
  void Write(const TAiaChromatogram& c) {
    Check(nc_set_fill(FId, NC_NOFILL, nullptr), "fill mode");
    WriteAttributes(c);
    // The string-length dimensions are recorded in FDims, where the error log and peak names later
    // find the 64- and 32-byte ones.
    for (size_t n : {2, 4, 8, 12, 16, 32, 64, 128, 255}) Dim("_" + std::to_string(n) + "_byte_string", n);
    Dim("range", 2);
    // No values: the point dimension is the record dimension, with no records.
    int points = Dim("point_number", c.Values.empty() ? NC_UNLIMITED : c.Values.size());
    int errors = Dim("error_number", 1);
    // The error log has a single row of 64 chars. It is written below as all zeros, meaning no
    // errors.
    int errorDims[2] = {errors, FDims.at("_64_byte_string")};
    int errorLog = Var("error_log", NC_CHAR, errorDims);
    int maxVar = Var("detector_maximum_value", NC_FLOAT, {});
    int minVar = Var("detector_minimum_value", NC_FLOAT, {});
    int runVar = Var("actual_run_time_length", NC_FLOAT, {});
    int intervalVar = Var(kInterval, NC_FLOAT, {});
    int delayVar = Var(kDelay, NC_FLOAT, {});
    int valuesVar = Var(kValues, NC_FLOAT, std::span<const int>(&points, 1));
    // These attributes belong to the values variable, so they are set after it is defined. The
    // flag is "N" whenever actual times are written.
    Text("uniform_sampling_flag", c.Times.empty() ? "Y" : "N", valuesVar);
    Text("autosampler_position", "", valuesVar);
    // The times share the point dimension, so their count must equal the value count; Validate
    // checks that before any file exists.
    int timesVar = c.Times.empty() ? -1 : Var(kTimes, NC_FLOAT, std::span<const int>(&points, 1));
    TPeakVars peakVars;
    if (!c.Peaks.empty()) peakVars = DefinePeaks(c.Peaks.size());
    Check(nc_enddef(FId), "definitions");

    const std::array<char, 64> noErrors{};
    const size_t start[2] = {0, 0}, count[2] = {1, noErrors.size()};
    Check(nc_put_vara_text(FId, errorLog, start, count, noErrors.data()), "error_log");
    // On empty values minmax_element returns end iterators, so the empty case writes 0 instead of
    // dereferencing them.
    auto [lo, hi] = std::minmax_element(c.Values.begin(), c.Values.end());
    PutFloat(maxVar, c.Values.empty() ? 0.0f : *hi);
    PutFloat(minVar, c.Values.empty() ? 0.0f : *lo);
    // The run time is the delay plus count × interval. Example: a delay of 0.5 s and 1200 values
    // at 0.25 s give 300.5 s.
    PutFloat(runVar, float(c.DelayTime + double(c.Values.size()) * c.SamplingInterval));
    PutFloat(intervalVar, float(c.SamplingInterval));
    PutFloat(delayVar, float(c.DelayTime));
    if (!c.Values.empty()) Check(nc_put_var_float(FId, valuesVar, c.Values.data()), kValues);
    if (timesVar >= 0) {
      // Times are narrowed to singles because the variable is NC_FLOAT. Validate does not check
      // them, so they are stored as given.
      std::vector<float> times(c.Times.begin(), c.Times.end());
      Check(nc_put_var_float(FId, timesVar, times.data()), kTimes);
    }
    if (!c.Peaks.empty()) PutPeaks(peakVars, c.Peaks);
  }

 private:
  void Check(int status, const std::string& what) const {
    if (status != NC_NOERR) Fail(FName, what + ": " + nc_strerror(status));
  }

  void WriteAttributes(const TAiaChromatogram& c) {
    // netcdf_revision gets the library version text up to its first space.
    std::string_view version = nc_inq_libvers();
    version = version.substr(0, version.find(' '));
    Text("dataset_completeness", "C1+C2");
    Text("aia_template_revision", "1.0");
    Text("netcdf_revision", version);
    Text("languages", "English");
    Text("administrative_comments", "");
    Text("dataset_origin", "");
    Text("dataset_owner", "");
    // The dataset stamp is left empty when no clock service is set.
    Text("dataset_date_time_stamp", Services().Now ? AiaTimestamp(Services().Now()) : std::string());
    Text("injection_date_time_stamp", c.InjectionTimestamp);
    Text("experiment_title", "");
    Text("operator_name", "");
    Text("separation_experiment_type", "liquid chromatography");
    Text("company_method_name", "");
    Text("company_method_id", "");
    Text("pre_experiment_program_name", "");
    Text("post_experiment_program_name", "");
    Text("source_file_reference", "");
    Text("sample_id_comments", "");
    Text("sample_id", "");
    Text("sample_name", c.SampleName);
    Text("sample_type", "");
    Text("detection_method_table_name", "");
    Text("detection_method_comments", "");
    Text("detection_method_name", "");
    Text("detector_name", c.DetectorName);
    Text("detector_unit", c.DetectorUnit);
    Text("raw_data_table_name", "");
    // Times are always written in seconds. The reader scales only units that start with "min", so
    // seconds read back unchanged.
    Text("retention_unit", "seconds");
  }

  struct TPeakVars {
    int Name = -1, Retention = -1, Start = -1, End = -1, Width = -1, Area = -1, Height = -1, Amount = -1;
  };

  // Must run before nc_enddef, because it defines a dimension and variables.
  TPeakVars DefinePeaks(size_t count) {
    int peaks = Dim("peak_number", count);
    int nameDims[2] = {peaks, FDims.at("_32_byte_string")};
    TPeakVars v;
    v.Name = Var("peak_name", NC_CHAR, nameDims);
    const std::span<const int> one(&peaks, 1);
    v.Retention = Var("peak_retention_time", NC_FLOAT, one);
    v.Start = Var("peak_start_time", NC_FLOAT, one);
    v.End = Var("peak_end_time", NC_FLOAT, one);
    v.Width = Var("peak_width", NC_FLOAT, one);
    v.Area = Var("peak_area", NC_FLOAT, one);
    v.Height = Var("peak_height", NC_FLOAT, one);
    v.Amount = Var("peak_amount", NC_FLOAT, one);
    return v;
  }

  void PutPeaks(const TPeakVars& v, const std::vector<TAiaPeak>& peaks) {
    // Each name takes a 32-byte row and at most 31 bytes are copied, so every row ends in at least
    // one NUL. Longer names are cut.
    std::vector<char> names(peaks.size() * 32, '\0');
    for (size_t i = 0; i < peaks.size(); ++i)
      std::memcpy(names.data() + i * 32, peaks[i].Name.data(), std::min<size_t>(peaks[i].Name.size(), 31));
    Check(nc_put_var_text(FId, v.Name, names.data()), "peak_name");
    // Writes one float member of every peak, in peak order, to its variable.
    auto column = [&](int var, float TAiaPeak::*field, const char* what) {
      std::vector<float> values;
      for (const TAiaPeak& p : peaks) values.push_back(p.*field);
      Check(nc_put_var_float(FId, var, values.data()), what);
    };
    column(v.Retention, &TAiaPeak::RetentionTime, "peak_retention_time");
    column(v.Start, &TAiaPeak::StartTime, "peak_start_time");
    column(v.End, &TAiaPeak::EndTime, "peak_end_time");
    column(v.Width, &TAiaPeak::Width, "peak_width");
    column(v.Area, &TAiaPeak::Area, "peak_area");
    column(v.Height, &TAiaPeak::Height, "peak_height");
    column(v.Amount, &TAiaPeak::Amount, "peak_amount");
  }

  // Attributes go on the whole dataset unless a variable id is given.
  void Text(const char* name, std::string_view value, int var = NC_GLOBAL) {
    Check(nc_put_att_text(FId, var, name, value.size(), value.data()), name);
  }

  int Dim(const std::string& name, size_t len) {
    int id = -1;
    Check(nc_def_dim(FId, name.c_str(), len, &id), name);
    // Records every dimension by name so later definitions can look up its id.
    FDims[name] = id;
    return id;
  }

  // An empty span defines a scalar variable.
  int Var(const char* name, nc_type type, std::span<const int> dims) {
    int id = -1;
    Check(nc_def_var(FId, name, type, int(dims.size()), dims.data(), &id), name);
    return id;
  }

  void PutFloat(int var, float v) { Check(nc_put_var_float(FId, var, &v), "scalar"); }

  int FId;
  const std::string& FName;
  std::map<std::string, int> FDims;
};

// Runs before any file is created, so a rejected chromatogram causes no write at all.
void Validate(const TAiaChromatogram& c, const std::string& path) {
  if (c.Values.size() > kMaxPoints)
    Fail(path, std::to_string(c.Values.size()) + " values, more than " + std::to_string(kMaxPoints));
  auto bad = std::find_if(c.Values.begin(), c.Values.end(), [](float v) { return !std::isfinite(v); });
  if (bad != c.Values.end()) Fail(path, "value " + std::to_string(bad - c.Values.begin() + 1) + " is not a finite number");
  if (!c.Times.empty() && c.Times.size() != c.Values.size())
    Fail(path, std::to_string(c.Times.size()) + " times for " + std::to_string(c.Values.size()) + " values");
  // Interval and delay are checked after narrowing to singles, as they are stored. An interval of
  // 1e-50 becomes 0 and fails; 1e40 becomes infinite and fails.
  float interval = float(c.SamplingInterval);
  if (!std::isfinite(interval) || interval <= 0) Fail(path, "the sampling interval is not a positive number");
  if (!std::isfinite(float(c.DelayTime))) Fail(path, "the delay time is not a finite number");
}

// Flushes a written file to the disk before it replaces the old one.
}  // namespace

TAiaChromatogram ReadAiaFile(const std::string& path) {
  std::error_code ec;
  // The size is taken first because the layout check needs the true file size.
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) Fail(path, "cannot be read: " + ec.message());
  // At most the first 4 MiB are read for the layout check. A shorter file is read whole, and a
  // short read fails.
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(size, kMaxHeaderBytes)));
  {
    // The stdio handle is closed at the end of this block, before the library opens the file
    // again.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
    if (std::fread(head.data(), 1, head.size(), f.get()) != head.size()) Fail(path, "cannot be read");
  }
  CheckLayout(head, size, path);
  int id = -1;
  int status = nc_open(path.c_str(), NC_NOWRITE, &id);
  if (status != NC_NOERR) Fail(path, nc_strerror(status));
  // The dataset is closed when this function returns, also when Read throws.
  TNcDataset ds(id);
  return TAiaReader(ds.Id(), path).Read();
}

TAiaChromatogram ReadAiaBytes(std::span<const uint8_t> bytes, const std::string& name) {
  CheckLayout(bytes, bytes.size(), name);
  // The library takes the memory as writable, so it gets a copy of its own. It reads the header
  // in blocks and refuses a block that runs past the end of the memory, header or not: zeros
  // after the end satisfy it (the layout, checked against the true size, keeps every read of
  // data within it).
  std::vector<uint8_t> copy(bytes.size() + kMemoryPadding, 0);
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  int id = -1;
  // The length passed is the padded size of the copy.
  int status = nc_open_mem(name.c_str(), NC_NOWRITE, copy.size(), copy.data(), &id);
  if (status != NC_NOERR) Fail(name, nc_strerror(status));
  TNcDataset ds(id);
  return TAiaReader(ds.Id(), name).Read();
}

void WriteAiaFile(const std::string& path, const TAiaChromatogram& data) {
  // Bad data fails here, before SaveFileSafely is called.
  Validate(data, path);
  // The library writes to the temporary path it is handed, but errors still name the final path.
  SaveFileSafely(path, [&](const std::string& temp) {
    int id = -1;
    int status = nc_create(temp.c_str(), NC_CLOBBER, &id);
    if (status != NC_NOERR) Fail(path, std::string("cannot be created: ") + nc_strerror(status));
    TNcDataset ds(id);
    TAiaWriter(ds.Id(), path).Write(data);
    // The close status is checked because closing is what writes the file out. A failure throws
    // from inside the callback.
    status = ds.Close();
    if (status != NC_NOERR) Fail(path, std::string("cannot be written: ") + nc_strerror(status));
  });
}

}  // namespace elx
