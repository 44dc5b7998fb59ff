#pragma once
// The timer service: every periodic piece of work of the program (a channel's processor, the
// analyser, each chromatogram window, the address server) registers a callback with a period
// here, and the main window's one-second tick calls DoTimers, which runs the callbacks that are
// due. Everything runs on the user-interface thread; a callback that processes events can let
// the main tick, and so DoTimers, run again inside it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace elx {

class ETimers : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTimerProc;

namespace timers_detail {
// One address per method: what tells two callbacks of one object apart.
template <auto Method>
const void* MethodKey() {
  static const char key = 0;
  return &key;
}
}  // namespace timers_detail

// What a timer calls: a method and the object it runs on. Two callbacks are the same when they
// name the same method of the same object.
struct TTimerCallback {
  const void* Object = nullptr;
  const void* Code = nullptr;
  std::function<void(TTimerProc&)> Call;

  // The callback that runs `(object->*Method)(entry)`.
  template <auto Method, class T>
  static TTimerCallback Of(T* object) {
    return {object, timers_detail::MethodKey<Method>(), [object](TTimerProc& p) { (object->*Method)(p); }};
  }
  bool SameAs(const TTimerCallback& other) const { return Object == other.Object && Code == other.Code; }
};

// One registered callback.
class TTimerProc {
 public:
  TTimerProc(int32_t period, TTimerCallback callback, const void* owner, int64_t due)
      : FCallback(std::move(callback)), FOwner(owner), FPeriod(period), FDue(due) {}
  int32_t Period() const { return FPeriod; }
  int64_t Due() const { return FDue; }  // on the millisecond tick counter
  const void* Owner() const { return FOwner; }
  bool Removed() const { return FRemoved; }

 private:
  friend class TTimers;
  TTimerCallback FCallback;
  const void* FOwner;  // informational
  int32_t FPeriod;
  int64_t FDue;
  bool FRemoved = false;
};

class TTimers {
 public:
  // Reads TimerInterval from the system ini file (section "Timers") when `persist` is set.
  explicit TTimers(bool persist = true);
  // Writes TimerInterval back when persisted; the service is inactive from here on.
  ~TTimers();
  TTimers(const TTimers&) = delete;
  TTimers& operator=(const TTimers&) = delete;

  // Appends an entry due at now + period. A callback without code fails with
  // "TTimerProc.Create ADoTimer = nil".
  TTimerProc& AddTimer(int32_t period, TTimerCallback callback, const void* owner = nullptr);
  // Marks the first entry of the same callback as removed; it is deleted by the next DoTimers
  // that is not running inside another one. An unknown callback changes nothing.
  void RemoveTimer(const TTimerCallback& callback);
  // Runs every entry that is due (at most once per call; one that fell behind catches up one
  // period per call) and deletes removed entries.
  void DoTimers();

  bool Active() const { return FActive; }
  int32_t TimerInterval() const { return FTimerInterval; }
  void SetTimerInterval(int32_t ms) { FTimerInterval = ms; }
  size_t Count() const { return FEntries.size(); }  // removed entries not yet deleted included

 private:
  // Entries are held by shared pointers so that one whose callback is running stays alive while
  // a nested DoTimers walks the list.
  std::vector<std::shared_ptr<TTimerProc>> FEntries;
  std::mutex FLock;  // guards the marking of removed entries
  bool FActive = true;
  bool FAdding = false;
  int FDepth = 0;  // DoTimers calls on the stack
  bool FPersist;
  int32_t FTimerInterval = 100;
};

// The process-wide timer service, created on first use. Only the user-interface thread may use
// it (checked in debug builds).
TTimers& Timers();
// Frees the process-wide service at program end (writes TimerInterval); a later Timers()
// creates a new one.
void FreeTimers();

}  // namespace elx
