// AIA files: what we write reads back the same and carries the names of the interchange
// template; files of other writers (other value types, scaling, record dimensions, 64-bit
// offsets) are read; damaged files fail with one line.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "core/NumText.h"
#include "core/Services.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/CdfLayout.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  // Compares bit patterns, so 0.0 and -0.0 differ and any change in a denormal shows. The empty
  // check keeps memcmp away from the data pointers of empty vectors.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

std::vector<uint8_t> Bytes(const std::string& path) { return ReadBytes(path); }

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// The values are a sine plus a small rising ramp, so neighbouring values differ. Delay, name,
// stamp and unit are fixed.
TAiaChromatogram Trace(size_t n, double interval = 0.2) {
  TAiaChromatogram c;
  c.SamplingInterval = interval;
  c.DelayTime = 0.5;
  c.SampleName = "Std 3 \xE9";  // bytes as they are stored, Windows-1252 here
  c.InjectionTimestamp = "20261212103000+0100";
  c.DetectorUnit = "mAU";
  for (size_t i = 0; i < n; ++i) c.Values.push_back(float(std::sin(double(i) * 0.01) * 100.0 + double(i) * 1e-3));
  return c;
}

void ExpectSame(const TAiaChromatogram& got, const TAiaChromatogram& want) {
  // Equality is exact throughout: interval and delay must come back as the same doubles.
  EXPECT_TRUE(SameBits(got.Values, want.Values)) << got.Values.size() << " values, wrote " << want.Values.size();
  EXPECT_EQ(got.SamplingInterval, want.SamplingInterval);
  EXPECT_EQ(got.DelayTime, want.DelayTime);
  EXPECT_EQ(got.SampleName, want.SampleName);
  EXPECT_EQ(got.InjectionTimestamp, want.InjectionTimestamp);
  EXPECT_EQ(got.DetectorUnit, want.DetectorUnit);
}

// Files in the directory other than the ones named.
std::vector<std::string> Others(const TTempDir& dir, std::initializer_list<std::string> names) {
  // Lists every file besides the named ones, so a test can prove that no temporary file remains.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    std::string n = e.path().filename().string();
    if (std::find(names.begin(), names.end(), n) == names.end()) out.push_back(n);
  }
  return out;
}

class AiaFile : public ::testing::Test {
 protected:
  TTempDir FDir;
};

TEST_F(AiaFile, WrittenFileReadsBackTheSameValues) {
  struct TCase {
    const char* Name;
    TAiaChromatogram Data;
  };
  TAiaChromatogram extremes = Trace(0, 0.01);
  // Both zeros, the smallest denormal, float's largest magnitude with both signs, and the smallest
  // normal value.
  extremes.Values = {0.0f, -0.0f, 1e-45f, -3.4028235e38f, 3.4028235e38f, 1.17549435e-38f};
  extremes.DelayTime = -1.25;
  extremes.SampleName = "";
  extremes.DetectorUnit = "";
  extremes.InjectionTimestamp = "";
  // 6001 points at 0.2 s span 6000 × 0.2 = 1200 s, twenty minutes; the fast case spans 100000
  // points at 0.005 s.
  const TCase cases[] = {
      {"a 20 minute run at 5 Hz", Trace(6001)},
      {"one value", Trace(1, 1.0)},
      {"no values", Trace(0)},
      {"extreme singles, empty texts", extremes},
      {"fast detector", Trace(100000, 0.005)},
  };
  // Each case is written, then read both by path and from bytes. Afterwards the directory must
  // hold only run.cdf.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string path = FDir / "run.cdf";
    WriteAiaFile(path, c.Data);
    ExpectSame(ReadAiaFile(path), c.Data);
    ExpectSame(ReadAiaBytes(Bytes(path), "run.cdf"), c.Data);
    EXPECT_TRUE(Others(FDir, {"run.cdf"}).empty());
  }
}

TEST_F(AiaFile, WrittenFileCarriesTheTemplateNames) {
#ifndef ELX_NCDUMP
  // Skipped unless the build defines ELX_NCDUMP as the path of ncdump.
  GTEST_SKIP() << "ncdump is not installed";
#else
  std::string path = FDir / "run.cdf";
  WriteAiaFile(path, Trace(50));
  std::string header;
  {
    // ncdump -h prints only the header. It is read from the pipe in chunks of up to 4096 bytes
    // until the pipe ends.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((std::string(ELX_NCDUMP) + " -h '" + path + "'").c_str(), "r"),
                                            &pclose);
    ASSERT_TRUE(p);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p.get())) > 0;) header.append(buf, n);
  }
  // Entries that do not end in " ;" are prefixes. They cover values that vary (the library's
  // revision, the clock's stamp) and a name ending in a non-ASCII byte.
  const char* expected[] = {
      "point_number = 50 ;",
      "float ordinate_values(point_number) ;",
      "ordinate_values:uniform_sampling_flag = \"Y\" ;",
      "float actual_sampling_interval ;",
      "float actual_delay_time ;",
      "float actual_run_time_length ;",
      "float detector_maximum_value ;",
      "float detector_minimum_value ;",
      "char error_log(error_number, _64_byte_string) ;",
      ":dataset_completeness = \"C1+C2\" ;",
      ":aia_template_revision = \"1.0\" ;",
      ":netcdf_revision = \"",
      ":languages = \"English\" ;",
      ":administrative_comments = \"\" ;",
      ":dataset_date_time_stamp = ",
      ":injection_date_time_stamp = \"20261212103000+0100\" ;",
      ":separation_experiment_type = \"liquid chromatography\" ;",
      ":sample_name = \"Std 3 ",
      ":detector_unit = \"mAU\" ;",
      ":retention_unit = \"seconds\" ;",
  };
  for (const char* e : expected) EXPECT_NE(header.find(e), std::string::npos) << e << "\n" << header;
#endif
}

// A text attribute of a file, through the library.
std::string Attribute(const std::string& path, const char* name) {
  // "(no file)" means the file did not open; a missing attribute reads as an empty string, the
  // same as an empty one.
  int id = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return "(no file)";
  size_t len = 0;
  std::string s;
  if (nc_inq_attlen(id, NC_GLOBAL, name, &len) == NC_NOERR) {
    s.resize(len);
    nc_get_att_text(id, NC_GLOBAL, name, s.data());
  }
  nc_close(id);
  return s;
}

TEST_F(AiaFile, DatasetTimeComesFromTheClock) {
  std::string path = FDir / "run.cdf";
  {
    TVXServices s;
    // The clock gives 12 December 2026 plus 10.5/24 of a day, which is 10:30:00, so the stamp
    // begins 20261212103000. Its 19 characters leave 5 after the seconds.
    s.Now = [] { return double(DaysFromCivil(2026, 12, 12)) + 10.5 / 24.0; };
    TScopedServices scope(s);
    WriteAiaFile(path, Trace(3));
  }
  std::string stamp = Attribute(path, "dataset_date_time_stamp");
  EXPECT_EQ(stamp.substr(0, 14), "20261212103000");
  EXPECT_EQ(stamp.size(), 19u) << stamp;
  {
    // With default-constructed services, the stamp reads back empty.
    TScopedServices scope(TVXServices{});
    WriteAiaFile(path, Trace(3));
  }
  EXPECT_EQ(Attribute(path, "dataset_date_time_stamp"), "");
}

// ---- files as other writers make them

// A file made with the library: `define` in define mode, `fill` after.
void Craft(const std::string& path, int mode, const std::function<void(int)>& define,
           const std::function<void(int)>& fill = {}) {
  // NC_CLOBBER replaces a file left by an earlier case, and mode adds a format flag such as
  // NC_64BIT_OFFSET. An ASSERT failing here ends only Craft, not the calling test.
  int id = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | mode, &id), NC_NOERR);
  define(id);
  ASSERT_EQ(nc_enddef(id), NC_NOERR);
  if (fill) fill(id);
  ASSERT_EQ(nc_close(id), NC_NOERR);
}

int Scalar(int id, const char* name, nc_type type) {
  int v = -1;
  // Zero dimensions and a null dimension list make a scalar variable.
  EXPECT_EQ(nc_def_var(id, name, type, 0, nullptr, &v), NC_NOERR) << name;
  return v;
}

void Text(int id, int var, const char* name, std::string_view value) {
  // Writes exactly value.size() characters, so embedded NULs and trailing spaces reach the file.
  EXPECT_EQ(nc_put_att_text(id, var, name, value.size(), value.data()), NC_NOERR) << name;
}

int VarId(int id, const char* name) {
  int v = -1;
  EXPECT_EQ(nc_inq_varid(id, name, &v), NC_NOERR) << name;
  return v;
}

TEST_F(AiaFile, ReadsTheValueTypesAndLayoutsOfOtherWriters) {
  struct TCase {
    const char* Name;
    int Mode;
    std::function<void(int)> Define, Fill;
    std::vector<float> Values;
    double Interval, Delay;
    std::string SampleName, Unit;
  };
  const std::string path = FDir / "other.cdf";
  // Each case writes a file through the netCDF library the way another writer might, then lists
  // the values, interval, delay, name and unit the reader must return. A delay left out reads as
  // 0.
  const TCase cases[] = {
      {"short counts with scale and offset", 0,
       [](int id) {
         int d, v;
         nc_def_dim(id, "point_number", 4, &d);
         nc_def_var(id, "ordinate_values", NC_SHORT, 1, &d, &v);
         // Scale 0.5 and offset 1 turn 0 into 1, 2 into 2, -4 into -1 and 32767 into 16384.5. The
         // offset is stored as a float attribute even though it is given as a double.
         double scale = 0.5, offset = 1;
         nc_put_att_double(id, v, "scale_factor", NC_DOUBLE, 1, &scale);
         nc_put_att_double(id, v, "add_offset", NC_FLOAT, 1, &offset);
         Scalar(id, "actual_sampling_interval", NC_DOUBLE);
         // The trailing NUL padding here and the trailing spaces of "mV  " are cut, giving "Blank"
         // and "mV".
         Text(id, NC_GLOBAL, "sample_name", std::string("Blank\0\0\0", 8));
         Text(id, NC_GLOBAL, "detector_unit", "mV  ");
       },
       [](int id) {
         short raw[] = {0, 2, -4, 32767};
         nc_put_var_short(id, VarId(id, "ordinate_values"), raw);
         double iv = 0.01;
         nc_put_var_double(id, VarId(id, "actual_sampling_interval"), &iv);
       },
       {1.0f, 2.0f, -1.0f, 16384.5f}, 0.01, 0, "Blank", "mV"},
      {"32-bit counts beyond single precision, scaled in double", 0,
       [](int id) {
         int d, v;
         nc_def_dim(id, "point_number", 2, &d);
         nc_def_var(id, "ordinate_values", NC_INT, 1, &d, &v);
         double scale = 1e-6;
         nc_put_att_double(id, v, "scale_factor", NC_DOUBLE, 1, &scale);
         Scalar(id, "actual_sampling_interval", NC_FLOAT);
         Scalar(id, "actual_delay_time", NC_FLOAT);
       },
       [](int id) {
         // 123456789 is above 2^24, so a single cannot hold it exactly. The expected value is
         // scaled in double, giving 123.456789, and only then rounded to float.
         int raw[] = {123456789, -987654321};
         nc_put_var_int(id, VarId(id, "ordinate_values"), raw);
         float iv = 0.05f, delay = 1.5f;
         nc_put_var_float(id, VarId(id, "actual_sampling_interval"), &iv);
         nc_put_var_float(id, VarId(id, "actual_delay_time"), &delay);
       },
       {float(123.456789), float(-987.654321)}, 0.05, 1.5, "", ""},
      {"doubles, unit on the variable", 0,
       [](int id) {
         int d, v;
         nc_def_dim(id, "point_number", 3, &d);
         nc_def_var(id, "ordinate_values", NC_DOUBLE, 1, &d, &v);
         // The unit is read from the variable's "units" attribute, since no global detector_unit
         // exists here.
         Text(id, v, "units", "AU");
         Scalar(id, "actual_sampling_interval", NC_INT);
       },
       [](int id) {
         double vals[] = {0.1, -2.5, 1e10};
         nc_put_var_double(id, VarId(id, "ordinate_values"), vals);
         int iv = 2;
         nc_put_var_int(id, VarId(id, "actual_sampling_interval"), &iv);
       },
       {0.1f, -2.5f, 1e10f}, 2, 0, "", "AU"},
      {"points along the record dimension beside another record variable", NC_64BIT_OFFSET,
       [](int id) {
         int rec, s8, v, t;
         // point_number is the unlimited dimension. Because raw_data_flags also runs along it, the
         // values of ordinate_values lie one per record among the flag bytes instead of side by
         // side.
         nc_def_dim(id, "point_number", NC_UNLIMITED, &rec);
         nc_def_dim(id, "_8_byte_string", 8, &s8);
         int dims[2] = {rec, s8};
         nc_def_var(id, "raw_data_flags", NC_CHAR, 2, dims, &t);
         nc_def_var(id, "ordinate_values", NC_BYTE, 1, &rec, &v);
         Scalar(id, "actual_sampling_interval", NC_FLOAT);
       },
       [](int id) {
         signed char raw[] = {1, -2, 3, 127, -128};
         size_t start = 0, count = 5;
         nc_put_vara_schar(id, VarId(id, "ordinate_values"), &start, &count, raw);
         float iv = 0.25f;
         nc_put_var_float(id, VarId(id, "actual_sampling_interval"), &iv);
       },
       {1, -2, 3, 127, -128}, 0.25, 0, "", ""},
      {"the only record variable, of shorts (unpadded records)", 0,
       [](int id) {
         int rec, v;
         nc_def_dim(id, "point_number", NC_UNLIMITED, &rec);
         // This is the only record variable, so its records are not padded to four bytes: three
         // shorts take six bytes.
         nc_def_var(id, "ordinate_values", NC_SHORT, 1, &rec, &v);
         Scalar(id, "actual_sampling_interval", NC_FLOAT);
       },
       [](int id) {
         short raw[] = {5, 6, 7};
         size_t start = 0, count = 3;
         nc_put_vara_short(id, VarId(id, "ordinate_values"), &start, &count, raw);
         float iv = 1;
         nc_put_var_float(id, VarId(id, "actual_sampling_interval"), &iv);
       },
       {5, 6, 7}, 1, 0, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Craft(path, c.Mode, c.Define, c.Fill);
    for (int way = 0; way < 2; ++way) {
      TAiaChromatogram r;
      try {
        r = way == 0 ? ReadAiaFile(path) : ReadAiaBytes(Bytes(path), "other.cdf");
      } catch (const EForeignFormat& e) {
        ADD_FAILURE() << e.what();
        // continue skips the field checks after a read that failed.
        continue;
      }
      EXPECT_EQ(r.Values, c.Values);
      EXPECT_EQ(r.SamplingInterval, c.Interval);
      EXPECT_EQ(r.DelayTime, c.Delay);
      EXPECT_EQ(r.SampleName, c.SampleName);
      EXPECT_EQ(r.DetectorUnit, c.Unit);
    }
    // Without its last four bytes (more than any padding) the file is cut short.
    std::vector<uint8_t> b = Bytes(path);
    b.resize(b.size() - 4);
    EXPECT_THROW(ReadAiaBytes(b, "other.cdf"), EForeignFormat);
  }
}

// ---- damage

struct TDamage {
  const char* Name;
  std::function<void(const std::string& path)> Make;  // writes the damaged file
  std::string Message;                                 // after "AIA file <path>: "
};

// Overwrites the big-endian 32-bit value at `at`.
void SetBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Stored most significant byte first, the order netCDF classic uses for header numbers. .at
  // throws instead of writing past the end of the vector.
  for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (24 - 8 * i));
}

// Offset of the first occurrence of s in b, or npos if s does not occur.
size_t Find(const std::vector<uint8_t>& b, std::string_view s) {
  auto it = std::search(b.begin(), b.end(), s.begin(), s.end());
  return it == b.end() ? std::string::npos : size_t(it - b.begin());
}

TEST_F(AiaFile, DamagedFilesFailWithOneLine) {
  const std::string good = FDir / "good.cdf";
  WriteAiaFile(good, Trace(500));
  const std::vector<uint8_t> valid = Bytes(good);
  // Builds a Make that copies the given bytes, applies the change and writes the result to the
  // path.
  auto bytes = [](std::function<void(std::vector<uint8_t>&)> change, const std::vector<uint8_t>& from) {
    return [change, from](const std::string& path) {
      std::vector<uint8_t> b = from;
      change(b);
      Put(path, b);
    };
  };
  auto raw = [](std::vector<uint8_t> b) { return [b](const std::string& path) { Put(path, b); }; };
  // A small valid file of our own, changed after writing by the library.
  auto crafted = [](std::function<void(int)> define, std::function<void(int)> fill) {
    return [define, fill](const std::string& path) { Craft(path, 0, define, fill); };
  };
  // Defines point_number with n values and a second dimension of width 2. ndims 2 makes
  // ordinate_values span both dimensions, and the variable's id is stored through var.
  auto values = [](nc_type type, size_t n, int* var, int ndims = 1) {
    return [=](int id) {
      int d[2];
      nc_def_dim(id, "point_number", n, &d[0]);
      nc_def_dim(id, "_2_byte_string", 2, &d[1]);
      nc_def_var(id, "ordinate_values", type, ndims, d, var);
      Scalar(id, "actual_sampling_interval", NC_FLOAT);
    };
  };
  auto interval = [](float iv) {
    return [iv](int id) { nc_put_var_float(id, VarId(id, "actual_sampling_interval"), &iv); };
  };
  // A fixed seed, so the noise bytes are the same on every run.
  std::mt19937 rng(99);
  std::vector<uint8_t> noise(4096);
  for (auto& x : noise) x = uint8_t(rng());
  // "point_number" has 12 characters, a multiple of four, so its name needs no padding and its
  // 4-byte length follows directly at +12.
  size_t pointDim = Find(valid, "point_number") + 12;
  int var = -1;

  const TDamage cases[] = {
      {"empty file", raw({}), "not a netCDF file"},
      {"text", raw({'T', 'i', 'm', 'e', ',', 'Y', '\n'}), "not a netCDF file"},
      {"random bytes", raw(noise), "not a netCDF file"},
      {"netCDF-4", raw({0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n', 0, 0}),
       "netCDF-4 (HDF5) files are not supported; AIA files are netCDF classic"},
      {"CDF-5", bytes([](auto& b) { b[3] = 5; }, valid), "netCDF CDF-5 files are not supported"},
      {"unknown version", bytes([](auto& b) { b[3] = 9; }, valid), "not a netCDF file (version 9)"},
      {"cut inside the header", bytes([](auto& b) { b.resize(60); }, valid), "the file ends inside its header"},
      {"cut inside the values", bytes([](auto& b) { b.resize(b.size() - 1000); }, valid),
       "the file is cut short (\"ordinate_values\" reaches past its end)"},
      {"last byte missing", bytes([](auto& b) { b.pop_back(); }, valid),
       "the file is cut short (\"ordinate_values\" reaches past its end)"},
      {"absurd point count", bytes([=](auto& b) { SetBE32(b, pointDim, 0x7FFFFFFF); }, valid),
       "the file is cut short (\"ordinate_values\" reaches past its end)"},
      {"absurd name length", bytes([](auto& b) { SetBE32(b, 16, 0x7FFFFFFF); }, valid),
       "a name of 2147483647 bytes in the header"},
      {"absurd attribute count", bytes([](auto& b) { SetBE32(b, Find(b, "error_number") + 16 + 4, 0x10000000); }, valid),
       "the file ends inside its header"},
      {"damaged list tag", bytes([](auto& b) { SetBE32(b, 8, 0x0B); }, valid),
       "the dimension list of the header is damaged"},
      {"no ordinate_values", crafted([](int id) { Scalar(id, "actual_sampling_interval", NC_FLOAT); }, interval(1)),
       "no ordinate_values"},
      {"no interval", crafted([](int id) { int d, v; nc_def_dim(id, "point_number", 2, &d);
                                          // Without a fill, no interval variable exists at all.
                                          nc_def_var(id, "ordinate_values", NC_FLOAT, 1, &d, &v); }, {}),
       "no actual_sampling_interval"},
      {"interval not a number", crafted(values(NC_FLOAT, 2, &var), interval(std::nanf(""))),
       "actual_sampling_interval is not a finite number"},
      {"interval infinite", crafted(values(NC_FLOAT, 2, &var), interval(INFINITY)),
       "actual_sampling_interval is not a finite number"},
      {"interval zero", crafted(values(NC_FLOAT, 2, &var), interval(0)), "actual_sampling_interval is not positive"},
      {"interval as text", crafted([](int id) { int d, v; nc_def_dim(id, "point_number", 2, &d);
                                                nc_def_var(id, "ordinate_values", NC_FLOAT, 1, &d, &v);
                                                // A scalar of characters stands where a number is
                                                // expected.
                                                Scalar(id, "actual_sampling_interval", NC_CHAR); }, {}),
       "actual_sampling_interval is not numeric"},
      {"values in two dimensions", crafted(values(NC_FLOAT, 2, &var, 2), interval(1)),
       "ordinate_values is no list of values"},
      {"values as text", crafted(values(NC_CHAR, 2, &var), interval(1)), "ordinate_values is not numeric"},
      {"a value not a number", crafted(values(NC_FLOAT, 4, &var), [&](int id) {
         // The NaN is the third value; the message counts values from 1.
         float v[] = {1, 2, std::nanf(""), 4};
         nc_put_var_float(id, VarId(id, "ordinate_values"), v);
         interval(1)(id);
       }), "ordinate value 3 is not a finite number"},
      {"a value beyond single range", crafted(values(NC_DOUBLE, 2, &var), [&](int id) {
         // 1e300 is finite as a double but beyond single range, so value 2 fails.
         double v[] = {1, 1e300};
         nc_put_var_double(id, VarId(id, "ordinate_values"), v);
         interval(1)(id);
       }), "ordinate value 2 is not a finite number"},
  };
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = FDir / "bad.cdf";
    c.Make(path);
    for (int way = 0; way < 2; ++way) {
      // The message prefix names the path for a file read and the given name for a read from
      // bytes.
      const std::string name = way == 0 ? path : "bad.cdf";
      try {
        if (way == 0)
          ReadAiaFile(path);
        else
          ReadAiaBytes(Bytes(path), name);
        ADD_FAILURE() << "no failure";
      } catch (const EForeignFormat& e) {
        EXPECT_EQ(std::string(e.what()), "AIA file " + name + ": " + c.Message);
      }
    }
  }
}

TEST_F(AiaFile, MissingFileFailsWithOneLine) {
  // A missing file and a directory both fail. Only the start of the message is fixed, since rfind
  // at 0 tests a prefix.
  for (const std::string& path : {FDir / "none.cdf", FDir.Path().string()}) {
    try {
      ReadAiaFile(path);
      ADD_FAILURE() << "no failure";
    } catch (const EForeignFormat& e) {
      EXPECT_EQ(std::string(e.what()).rfind("AIA file " + path + ": cannot be read", 0), 0u) << e.what();
    }
  }
}

// Flipped, cut and inserted bytes anywhere in a small file: a chromatogram or one orderly
// failure (the sanitizer build checks for reads outside the bytes).
TEST_F(AiaFile, RandomDamageFailsInOrder) {
  const std::string path = FDir / "small.cdf";
  WriteAiaFile(path, Trace(40));
  const std::vector<uint8_t> valid = Bytes(path);
  std::mt19937 rng(3);
  size_t read = 0, failed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> b = valid;
    // Mostly the header, where the sizes are.
    size_t span = round % 2 ? b.size() : std::min<size_t>(b.size(), 1024);
    // One to three edits per round, stopping early if erasures empty the bytes.
    for (int e = 1 + int(rng() % 3); e > 0 && !b.empty(); --e) {
      // min(span, b.size()) keeps the index inside bytes that earlier edits may have shortened.
      size_t at = rng() % std::min(span, b.size());
      // Each edit replaces a byte, flips one bit, erases a byte or inserts a byte.
      switch (rng() % 4) {
        case 0: b[at] = uint8_t(rng()); break;
        case 1: b[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 2: b.erase(b.begin() + long(at)); break;
        case 3: b.insert(b.begin() + long(at), uint8_t(rng())); break;
      }
    }
    try {
      TAiaChromatogram c = ReadAiaBytes(b, "small.cdf");
      // A read that succeeds cannot return more values than there are bytes it came from.
      EXPECT_LE(c.Values.size(), b.size());
      ++read;
    } catch (const EForeignFormat& e) {
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
      ++failed;
    }
  }
  // Both outcomes must occur, so the edits neither break every file nor slip past every check.
  EXPECT_GT(read, 0u);
  EXPECT_GT(failed, 0u);
}

TEST_F(AiaFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string path = FDir / "run.cdf";
  WriteAiaFile(path, Trace(10));
  const std::vector<uint8_t> before = Bytes(path);

  TAiaChromatogram bad = Trace(10);
  // A NaN value is refused here, and a zero interval below.
  bad.Values[4] = std::nanf("");
  EXPECT_THROW(WriteAiaFile(path, bad), EForeignFormat);
  bad = Trace(10, 0);
  EXPECT_THROW(WriteAiaFile(path, bad), EForeignFormat);
  // Both refusals left the earlier file byte for byte and created no other file.
  EXPECT_EQ(Bytes(path), before);
  EXPECT_TRUE(Others(FDir, {"run.cdf"}).empty());

  // The file cannot take the place of a directory: written, then not moved. The complete file
  // stays under the temporary name the message gives.
  fs::create_directory(FDir / "dir.cdf");
  try {
    WriteAiaFile(FDir / "dir.cdf", Trace(10));
    ADD_FAILURE() << "no failure";
  } catch (const EVXObj& e) {
    const std::vector<std::string> left = Others(FDir, {"run.cdf", "dir.cdf"});
    ASSERT_EQ(left.size(), 1u);
    // The message names the temporary file and the target. The temporary file holds the complete
    // chromatogram.
    EXPECT_EQ(std::string(e.what()), "Could not rename file: " + (FDir / left[0]) + " -> " + (FDir / "dir.cdf"));
    ExpectSame(ReadAiaFile(FDir / left[0]), Trace(10));
    // Removed so that the final check for leftovers passes.
    fs::remove(FDir / left[0]);
  }
  EXPECT_TRUE(fs::is_directory(FDir / "dir.cdf"));

  // A target in a directory that does not exist fails with EVXObj and leaves nothing behind.
  EXPECT_THROW(WriteAiaFile(FDir / "no/such/dir/run.cdf", Trace(10)), EVXObj);
  EXPECT_TRUE(Others(FDir, {"run.cdf", "dir.cdf"}).empty());
}

// The layout of the header checked against the file size, for the other formats' variants.
TEST(CdfLayout, PlacesEveryVariableWithinTheFile) {
  TTempDir dir;
  const std::string path = dir / "l.nc";
  // 64-bit offset format, with one fixed variable and two variables along the unlimited dimension
  // t.
  Craft(path, NC_64BIT_OFFSET, [](int id) {
    int rec, n, a, b, c;
    nc_def_dim(id, "t", NC_UNLIMITED, &rec);
    nc_def_dim(id, "n", 3, &n);
    nc_def_var(id, "fixed", NC_SHORT, 1, &n, &a);
    int dims[2] = {rec, n};
    nc_def_var(id, "rec_bytes", NC_BYTE, 2, dims, &b);
    nc_def_var(id, "rec_doubles", NC_DOUBLE, 1, &rec, &c);
  }, [](int id) {
    // Four records are written; the one-dimensional rec_doubles uses only start[0] and count[0].
    size_t start[2] = {0, 0}, count[2] = {4, 3};
    signed char bytes[12] = {};
    double doubles[4] = {};
    short fixed[3] = {};
    nc_put_var_short(id, VarId(id, "fixed"), fixed);
    nc_put_vara_schar(id, VarId(id, "rec_bytes"), start, count, bytes);
    nc_put_vara_double(id, VarId(id, "rec_doubles"), start, count, doubles);
  });
  std::vector<uint8_t> b = Bytes(path);
  TCdfLayout l = ReadCdfLayout(b, b.size());
  // Version 2 is the 64-bit offset format.
  EXPECT_EQ(l.Version, 2);
  EXPECT_EQ(l.RecordCount, 4u);
  ASSERT_EQ(l.Variables.size(), 3u);
  // Records of 4 (3 bytes padded) + 8 bytes; the last record ends the file.
  EXPECT_EQ(l.Variables[0].End - l.Variables[0].Begin, 6u);
  EXPECT_EQ(l.Variables[2].End, b.size());
  // rec_bytes in the fourth record begins three records of 12 bytes after the first and holds 3
  // bytes.
  EXPECT_EQ(l.Variables[1].End, l.Variables[1].Begin + 3 * 12 + 3);
  // One byte short, the last record no longer fits inside the bytes.
  EXPECT_THROW(ReadCdfLayout(std::span(b).first(b.size() - 1), b.size() - 1), EForeignFormat);
  // A header longer than the bytes given, of a longer file.
  EXPECT_THROW(ReadCdfLayout(std::span(b).first(40), b.size()), EForeignFormat);
}

}  // namespace
}  // namespace elx::test
