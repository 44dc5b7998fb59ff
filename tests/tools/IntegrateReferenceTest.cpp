// `elx integrate --csv` on the three benchmark documents, compared with the frozen tables in
// tests/data/integrate (ELX_UPDATE_REFERENCE=1 rewrites them). The documents are generated
// here each run: the largest is some 23 MB.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/ReferenceData.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/SyntheticDocument.h"
#include "tools/elx/Elx.h"

namespace elx {
namespace test {
// Failures name the document by its size.
void PrintTo(const TSyntheticSize& size, std::ostream* os) { *os << size.Name; }
}  // namespace test

namespace {

using test::TSyntheticSize;

class IntegrateReference : public ::testing::TestWithParam<TSyntheticSize> {
 protected:
  test::TTempDir Dir;
  test::TRecordingServices Services;  // the run reads settings into the process services
};

TEST_P(IntegrateReference, CsvTable) {
  const TSyntheticSize& size = GetParam();
  const std::string doc = Dir / "synthetic.VXF", settings = Dir / "settings.INI";
  test::WriteBytes(settings, "[Environment]\nVXObjFileVersion=0\n");
  test::WriteSyntheticDocument(size, doc);

  std::ostringstream out, err;
  const int status = ElxMain({"--settings", settings, "integrate", doc, "--csv"}, out, err);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(test::MatchesReference(size.Name, std::string("integrate/") + size.Name + ".csv", out.str()));
}

INSTANTIATE_TEST_SUITE_P(Benchmark, IntegrateReference, ::testing::ValuesIn(test::kSyntheticSizes),
                         [](const ::testing::TestParamInfo<TSyntheticSize>& info) { return info.param.Name; });

}  // namespace
}  // namespace elx
