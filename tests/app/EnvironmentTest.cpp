/*
 * Tests the environment helpers: the startup definition of ExeDir, HomeDir and StartDir and the
 * move into the executable directory; single-pass %NAME% expansion; case-insensitive names;
 * refusal of names and values a C environment cannot hold; and the cached variable list. The
 * fixture's members are destroyed in reverse order, the temporary directory before the guard.
 */
#include "app/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "tests/TestUtil.h"
#include "tests/app/ProcessStateGuard.h"

namespace fs = std::filesystem;
using namespace elx;

namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  test::TProcessStateGuard FGuard;
  test::TTempDir FDir;
};

// Reads the raw process environment, bypassing the helpers under test, and maps unset to '<unset>'
// so that an empty value can still be told apart.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

// True only for an exact 'NAME=value' entry in the list as it is currently cached.
bool Listed(const std::string& line) {
  const std::vector<std::string>& list = EnvironmentList();
  return std::find(list.begin(), list.end(), line) != list.end();
}

TEST_F(EnvironmentTest, StartupDefinesTheDirectoriesAndMovesToTheExecutable) {
  struct Row {
    std::string Name;
    std::string Home;          // HOME, relative to the temporary directory
    std::string ExpectedHome;  // HomeDir, relative to it
  };
  const std::vector<Row> rows = {
      {"home without separator", "home", "home/"},
      {"home with separator", "home/", "home/"},
  };
  // canonical resolves symbolic links in the temporary path, so the expected strings match what
  // current_path reports after the move.
  const fs::path root = fs::canonical(FDir.Path());
  fs::create_directories(root / "x" / "app");
  fs::create_directories(root / "start");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Every row resets the application directory, the working directory and HOME, because the
    // previous row's DefineStartupEnvironment moved the working directory.
    SetAppDir((root / "x" / "app").string());
    fs::current_path(root / "start");
    ::setenv("HOME", (root.string() + "/" + row.Home).c_str(), 1);

    DefineStartupEnvironment();

    EXPECT_EQ(Env("ExeDir"), root.string() + "/x/app/");
    // Both rows expect a trailing slash, whether or not HOME had one.
    EXPECT_EQ(Env("HomeDir"), root.string() + "/" + row.ExpectedHome);
    EXPECT_EQ(Env("StartDir"), root.string() + "/start/");
    EXPECT_EQ(fs::current_path(), root / "x" / "app");
  }
}

TEST_F(EnvironmentTest, StartupFailsWhenTheExecutableDirectoryCannotBeEntered) {
  SetAppDir(FDir / "missing");
  const fs::path before = fs::current_path();
  EXPECT_THROW(DefineStartupEnvironment(), fs::filesystem_error);
  // The failed move must leave the working directory where it was.
  EXPECT_EQ(fs::current_path(), before);
}

TEST_F(EnvironmentTest, ExpandsReferencesFromLeftToRight) {
  const std::string longValue(300, 'v');
  ASSERT_TRUE(SetEnvVar("ElxTestA", "alpha"));
  ASSERT_TRUE(SetEnvVar("ElxTestRef", "%ElxTestA%"));
  ASSERT_TRUE(SetEnvVar("ElxTestLong", longValue));
  ASSERT_TRUE(UnsetEnvVar("NOSUCHVAR"));

  struct Row {
    std::string Name, Text, Expected;
  };
  // Traced: in '50%% off' the '%%' is a reference with an empty name, which expands to nothing,
  // giving '50 off'. Values are inserted once, so '%ElxTestRef%' yields the text '%ElxTestA%'
  // without expanding it.
  const std::vector<Row> rows = {
      {"plain text is copied", "/plain text", "/plain text"},
      {"empty text", "", ""},
      {"unknown variable gives nothing", "ab%NOSUCHVAR%cd", "abcd"},
      {"unclosed reference drops the rest", "ab%cd", "ab"},
      {"double percent gives nothing", "%%", ""},
      {"double percent inside text", "50%% off", "50 off"},
      {"known variable", "%ElxTestA%/x", "alpha/x"},
      {"name matched without regard to case", "%ELXTESTA%|%elxtesta%", "alpha|alpha"},
      {"adjacent references", "%ElxTestA%%ElxTestA%", "alphaalpha"},
      {"unclosed after a reference", "%ElxTestA%x%y", "alphax"},
      {"value is not expanded again", "[%ElxTestRef%]", "[%ElxTestA%]"},
      {"long value inserted whole", "<%ElxTestLong%>", "<" + longValue + ">"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ExpandEnvVars(row.Text), row.Expected);
  }
}

TEST_F(EnvironmentTest, SettingAVariableReplacesEverySpellingOfItsName) {
  ::setenv("ElxTestCase", "exact", 1);
  ::setenv("ELXTESTCASE", "upper", 1);
  EXPECT_EQ(GetEnvVar("ElxTestCase"), "exact");  // the exact spelling comes first
  EXPECT_EQ(GetEnvVar("ELXTESTCASE"), "upper");

  // setenv made two spellings of the name. SetEnvVar with a third spelling removes both and stores
  // the value under the spelling given, as the raw reads below confirm.
  ASSERT_TRUE(SetEnvVar("elxTestCase", "new"));
  EXPECT_EQ(ExpandEnvVars("%ElxTestCase%,%ELXTESTCASE%"), "new,new");
  EXPECT_EQ(Env("ElxTestCase"), "<unset>");
  EXPECT_EQ(Env("ELXTESTCASE"), "<unset>");
  EXPECT_EQ(Env("elxTestCase"), "new");

  ASSERT_TRUE(UnsetEnvVar("ELXTESTCASE"));
  // Unsetting through any spelling removes the variable, so the lookup gives no value at all
  // rather than an empty one.
  EXPECT_EQ(GetEnvVar("elxTestCase"), std::nullopt);
}

TEST_F(EnvironmentTest, RefusesNamesAndValuesTheEnvironmentCannotHold) {
  struct Row {
    std::string Name;
    std::string VarName, Value;
  };
  const std::vector<Row> rows = {
      {"empty name", "", "x"},
      {"name with equals sign", "Elx=Test", "x"},
      {"name with zero byte", std::string("Elx\0Test", 8), "x"},
      {"value with zero byte", "ElxTestZero", std::string("a\0b", 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_FALSE(SetEnvVar(row.VarName, row.Value));
  }
  // Checks that no name cut off at the '=' or at the zero byte was set instead.
  EXPECT_EQ(Env("Elx"), "<unset>");
  EXPECT_EQ(Env("ElxTestZero"), "<unset>");
}

TEST_F(EnvironmentTest, VariableListIsKeptUntilTheNextChange) {
  ASSERT_TRUE(SetEnvVar("ElxTestListed", "1"));
  EXPECT_TRUE(Listed("ElxTestListed=1"));

  ::setenv("ElxTestAround", "2", 1);  // not through SetEnvVar: the list does not see it yet
  EXPECT_FALSE(Listed("ElxTestAround=2"));

  // Any change through SetEnvVar rebuilds the whole list. The rebuild picks up the variable set
  // around it and drops the old value.
  ASSERT_TRUE(SetEnvVar("ElxTestListed", "3"));
  EXPECT_TRUE(Listed("ElxTestAround=2"));
  EXPECT_TRUE(Listed("ElxTestListed=3"));
  EXPECT_FALSE(Listed("ElxTestListed=1"));

  ASSERT_TRUE(UnsetEnvVar("ElxTestListed"));
  EXPECT_FALSE(Listed("ElxTestListed=3"));
}

}  // namespace
