#pragma once
// Process-wide state (the services, the record handles, the keeper of open files, and later the
// options and settings) belongs to the user-interface thread: everything runs there, and
// nothing of it is locked. Debug builds check that at the entry points of that state; release
// builds (NDEBUG) check nothing.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace elx {

namespace ui_thread_detail {
inline std::atomic<std::thread::id>& Owner() {
  static std::atomic<std::thread::id> owner{};
  return owner;
}
}  // namespace ui_thread_detail

// Binds the calling thread as the user-interface thread (otherwise the first thread that is
// checked becomes it).
inline void SetUiThread() { ui_thread_detail::Owner().store(std::this_thread::get_id()); }

// Aborts with a message on the error output when called from another thread than the
// user-interface thread. No-op when NDEBUG is defined.
inline void AssertUiThread() {
#ifndef NDEBUG
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id owner{};
  if (ui_thread_detail::Owner().compare_exchange_strong(owner, self)) return;  // the first caller
  if (owner == self) return;
  std::fputs("elutrix: process-wide state (services, record handles, open files) used outside the "
             "user-interface thread\n",
             stderr);
  std::fflush(stderr);
  std::abort();
#endif
}

}  // namespace elx
