// AIA files with the actual sampling times of their values (non-uniform sampling) and with a
// peak table: the times are read as the file gives them, and a document's peaks go out with its
// line.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "records/Register.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/Export.h"
#include "records/foreign/Import.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

// Tests reading and writing AIA netCDF chromatograms whose points carry their own sampling times
// and whose export carries a peak table. WriteNonUniform builds a file the way another writer
// might: times in minutes under raw_data_retention, values under ordinate_values, and the
// uniform_sampling_flag set to "N". The tests read such a file with ReadAiaFile, import it into a
// data line whose stream holds interleaved float time and value pairs, and check that the times
// come out in seconds. Export is checked two ways: by reading the written file back, and by
// querying its netCDF dimensions, variables and attributes directly. Ok turns any status other
// than NC_NOERR into a fatal assertion that carries the library's message.
void Ok(int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); }

// A file as another writer makes it: the times of the values in minutes, no sampling interval.
void WriteNonUniform(const std::string& path, const std::vector<double>& minutes, const std::vector<float>& values,
                     bool withInterval) {
  int id = -1;
  Ok(nc_create(path.c_str(), NC_CLOBBER, &id));
  int dim = -1;
  // Times and values share this one dimension, so each variable is written with values.size()
  // entries.
  Ok(nc_def_dim(id, "point_number", values.size(), &dim));
  int times = -1, ys = -1, interval = -1;
  Ok(nc_def_var(id, "raw_data_retention", NC_DOUBLE, 1, &dim, &times));
  Ok(nc_def_var(id, "ordinate_values", NC_FLOAT, 1, &dim, &ys));
  // A scalar interval variable, zero dimensions, is written only in the withInterval case, so the
  // test can check that the per-point times still decide the result.
  if (withInterval) Ok(nc_def_var(id, "actual_sampling_interval", NC_FLOAT, 0, nullptr, &interval));
  const std::string unit = "Minutes", name = "nu run";
  Ok(nc_put_att_text(id, NC_GLOBAL, "retention_unit", unit.size(), unit.data()));
  Ok(nc_put_att_text(id, NC_GLOBAL, "sample_name", name.size(), name.data()));
  // The flag is an attribute of the ordinate_values variable, not a global attribute.
  Ok(nc_put_att_text(id, ys, "uniform_sampling_flag", 1, "N"));
  // Data can only be written after define mode ends.
  Ok(nc_enddef(id));
  Ok(nc_put_var_double(id, times, minutes.data()));
  Ok(nc_put_var_float(id, ys, values.data()));
  if (withInterval) {
    const float one = 1;
    Ok(nc_put_var_float(id, interval, &one));
  }
  Ok(nc_close(id));
}

TEST(AiaSampling, ActualSamplingTimesAreTheTimesOfThePoints) {
  TTempDir dir;
  // The gaps are 0.01, 0.01, 0.03, 0.05, 0.1 and 0.2 minutes, so no single interval fits these
  // points.
  const std::vector<double> minutes = {0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.4};
  const std::vector<float> values = {1, 2, 3, 4, 5, 6, 7};
  for (bool withInterval : {false, true}) {
    SCOPED_TRACE(withInterval ? "with an interval beside the times" : "times only");
    const std::string file = dir / "nu.cdf";
    WriteNonUniform(file, minutes, values, withInterval);
    const TAiaChromatogram aia = ReadAiaFile(file);
    ASSERT_EQ(aia.Times.size(), minutes.size());
    // Entry 3 is 0.05 min, which is 3 s; with the interval of 1 present it must still be 3 s.
    EXPECT_DOUBLE_EQ(aia.Times[3], 3.0);  // seconds

    // Record types are registered before any object is added by type id.
    RegisterRecordTypes();
    TVXFObj root;
    auto* sample = static_cast<TVXAObj*>(root.Add(VXAID));
    auto* line = static_cast<TVXADObj*>(sample->Add(VXADID));
    ASSERT_TRUE(ImportFileToLine(file, *sample, *line));
    TVXMemoryStream all;
    line->DataStream().CopyAllTo(all);
    // Each point takes 8 bytes, a 4-byte float time followed by a 4-byte float value, so 7 points
    // make 56 bytes.
    ASSERT_EQ(all.Size(), int64_t(minutes.size() * 8));
    for (size_t i = 0; i < minutes.size(); ++i) {
      float x, y;
      std::memcpy(&x, all.Bytes().data() + i * 8, 4);
      std::memcpy(&y, all.Bytes().data() + i * 8 + 4, 4);
      // The expected time is minutes times 60, computed in double and then narrowed; for example
      // 0.4 min gives 24 s.
      EXPECT_FLOAT_EQ(x, float(minutes[i] * 60)) << i;
      EXPECT_EQ(y, values[i]) << i;
    }
    EXPECT_EQ(Get(*sample, TVXAObj::SampleName), "nu run");
  }
}

TEST(AiaSampling, TimesThatGoBackwardsOrDoNotMatchTheValuesFail) {
  TTempDir dir;
  const std::string file = dir / "bad.cdf";
  // The third time, 0.1, is below the second, 0.2; the message counts entries from 1.
  WriteNonUniform(file, {0, 0.2, 0.1}, {1, 2, 3}, false);
  try {
    ReadAiaFile(file);
    // Reached only if the read did not throw.
    ADD_FAILURE() << "read";
  } catch (const EForeignFormat& e) {
    EXPECT_NE(std::string(e.what()).find("raw_data_retention 3 goes backwards"), std::string::npos) << e.what();
  }
}

TEST(AiaSampling, ExportWritesTheTimesWhenNotEquallySpacedAndThePeakTable) {
  TTempDir dir;
  RegisterRecordTypes();
  std::vector<float> raw;
  // The gaps are 0.5, 0.5, 2 and 2, so no single interval describes them and the exporter must
  // write the times; the flag check at the end confirms this.
  for (auto [x, y] : {std::pair{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 3.0f}, {3.0f, 4.0f}, {5.0f, 5.0f}}) {
    raw.push_back(x);
    raw.push_back(y);
  }
  TVXMemoryStream points;
  points.Write(raw.data(), raw.size() * sizeof(float));
  TExportLine line;
  // The name is split into the detector name "UV" and the unit "mAU", as checked after reading
  // back.
  line.Name = "UV (mAU)";
  line.Points = &points;
  // The checks below map these fields to the file: 1.0 is the retention time, 0.5 the start, 3.0
  // the end, 3.5 the height, 6.25 the area and 5.0 the amount.
  line.Peaks.push_back({"Lactose", 1.0f, 0.5f, 3.0f, 0.8f, 3.5f, 6.25f, 5.0f});
  const std::string file = dir / "out.CDF";
  ASSERT_TRUE(ExportLines(file, {line}, nullptr));

  const TAiaChromatogram back = ReadAiaFile(file);
  ASSERT_EQ(back.Times.size(), 5u);
  // Exact equality holds because 3.0 is exactly representable as a float.
  EXPECT_EQ(back.Times[3], 3.0);
  EXPECT_EQ(back.DetectorName, "UV");
  EXPECT_EQ(back.DetectorUnit, "mAU");

  int id = -1;
  Ok(nc_open(file.c_str(), NC_NOWRITE, &id));
  int var = -1;
  size_t count = 0;
  int dim = -1;
  // The length of the peak_number dimension is the peak count, here one.
  Ok(nc_inq_dimid(id, "peak_number", &dim));
  Ok(nc_inq_dimlen(id, dim, &count));
  EXPECT_EQ(count, 1u);
  float v = 0;
  for (auto [name, want] : {std::pair{"peak_retention_time", 1.0f}, {"peak_start_time", 0.5f}, {"peak_end_time", 3.0f},
                            {"peak_area", 6.25f}, {"peak_height", 3.5f}, {"peak_amount", 5.0f}}) {
    SCOPED_TRACE(name);
    Ok(nc_inq_varid(id, name, &var));
    // With a single peak, each variable holds one float, read into v.
    Ok(nc_get_var_float(id, var, &v));
    EXPECT_EQ(v, want);
  }
  // The buffer is zero-filled, so a shorter name stays terminated for EXPECT_STREQ.
  char peakName[32] = {};
  Ok(nc_inq_varid(id, "peak_name", &var));
  Ok(nc_get_var_text(id, var, peakName));
  EXPECT_STREQ(peakName, "Lactose");
  char flag = 0;
  Ok(nc_inq_varid(id, "ordinate_values", &var));
  Ok(nc_get_att_text(id, var, "uniform_sampling_flag", &flag));
  EXPECT_EQ(flag, 'N');
  Ok(nc_close(id));
}

}  // namespace
}  // namespace elx::test
