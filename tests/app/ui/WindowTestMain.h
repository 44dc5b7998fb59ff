#pragma once
// The main of a window test program: a QApplication on the offscreen platform, and the program's
// own files (Elutrix.INI) in a folder of the run, never in the build tree.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/Settings.h"
#include "app/Timers.h"
#include "tests/TestUtil.h"

namespace elx::test {

inline int RunWindowTests(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  TTempDir appDir;
  SetAppDir(appDir.Path().string());
  const int status = RUN_ALL_TESTS();
  SetAppDir(appDir.Path().string());  // tests that set their own put back the default
  FreeTimers();
  SetAppDir("");
  return status;
}

}  // namespace elx::test
