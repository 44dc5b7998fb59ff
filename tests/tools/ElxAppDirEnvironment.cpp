// The runs of elx in these tests keep their files (the export/import definitions) in a folder of
// the test program's own, never in the user's application directory: ELUTRIX_APPDIR names a
// temporary folder for the whole program unless it was set already.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/TestUtil.h"

namespace elx::test {
namespace {

class TAppDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("ELUTRIX_APPDIR")) return;
    FDir = std::make_unique<TTempDir>();
    setenv("ELUTRIX_APPDIR", FDir->Path().c_str(), 1);
  }
  void TearDown() override {
    if (!FDir) return;
    unsetenv("ELUTRIX_APPDIR");
    FDir.reset();
  }

 private:
  std::unique_ptr<TTempDir> FDir;
};

const ::testing::Environment* const kAppDir = ::testing::AddGlobalTestEnvironment(new TAppDirEnvironment);

}  // namespace
}  // namespace elx::test
