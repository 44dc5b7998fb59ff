// Process-wide state belongs to the user-interface thread: debug builds stop a program that
// touches it from another thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>

#include "core/Services.h"
#include "core/UiThread.h"
#include "core/VXFObj.h"
#include "core/VXObj.h"

namespace elx {
namespace {

constexpr const char* kDeath = "used outside the user-interface thread";

struct TTouchCase {
  std::string_view Name;
  std::function<void()> Touch;
};

TEST(UiThreadDeathTest, AnotherThreadTouchingProcessWideStateAborts) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TTouchCase cases[] = {
      {"services", [] { Services(); }},
      {"record handles", [] { TVXObj::FromHandle(1); }},
      {"keeper of open files", [] { TVXFKeeper::Instance(); }},
      {"a new file root", [] { TVXFObj root; }},
      {"the check itself", [] { AssertUiThread(); }},
  };
  for (const TTouchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_DEATH(
        {
          SetUiThread();
          std::thread(c.Touch).join();
        },
        kDeath);
  }
  // On the bound thread itself everything goes on.
  SetUiThread();
  for (const TTouchCase& c : cases) c.Touch();
#endif
}

TEST(UiThreadDeathTest, TheFirstThreadCheckedIsTheUserInterfaceThread) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process starts afresh: the other thread is checked first and so becomes the
  // user-interface thread, and the main thread is the stranger.
  EXPECT_DEATH(
      {
        std::thread([] { AssertUiThread(); }).join();
        std::fputs("other thread passed; ", stderr);
        AssertUiThread();
      },
      std::string("other thread passed; .*") + kDeath);
#endif
}

}  // namespace
}  // namespace elx
