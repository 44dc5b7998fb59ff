#include "app/Timers.h"

#include <algorithm>

#include "app/Settings.h"
#include "core/Services.h"
#include "core/UiThread.h"

namespace elx {

namespace {

constexpr std::string_view kSection = "Timers";

void PersistInterval(int direction, int32_t& interval) {
  ReadWriteSetting(nullptr, direction, kSection, TSettingDesc{'l', &interval, "TimerInterval"});
}

int64_t NowTicks() { return Services().Ticks ? Services().Ticks() : 0; }

std::unique_ptr<TTimers>& Instance() {
  static std::unique_ptr<TTimers> instance;
  return instance;
}

}  // namespace

TTimers::TTimers(bool persist) : FPersist(persist) {
  if (FPersist) PersistInterval(kSettingRead, FTimerInterval);
}

TTimers::~TTimers() {
  FActive = false;
  if (!FPersist) return;
  try {
    PersistInterval(kSettingWrite, FTimerInterval);
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: ") + e.what());
  }
}

TTimerProc& TTimers::AddTimer(int32_t period, TTimerCallback callback, const void* owner) {
  if (!callback.Call) throw ETimers("TTimerProc.Create ADoTimer = nil");
  FAdding = true;
  auto entry = std::make_shared<TTimerProc>(period, std::move(callback), owner, NowTicks() + period);
  FEntries.push_back(entry);
  FAdding = false;
  return *entry;
}

void TTimers::RemoveTimer(const TTimerCallback& callback) {
  std::lock_guard lock(FLock);
  for (const auto& e : FEntries)
    if (!e->FRemoved && e->FCallback.SameAs(callback)) {
      e->FRemoved = true;
      return;
    }
}

void TTimers::DoTimers() {
  if (!FActive || FAdding) return;
  ++FDepth;
  try {
    // Walk by index: callbacks may add entries (appended, seen in this walk) or remove them
    // (marked only). Only the outermost walk deletes, so a nested one never shifts the entries
    // under the walk it runs inside, nor frees an entry whose callback is still running.
    for (size_t i = 0; i < FEntries.size();) {
      std::shared_ptr<TTimerProc> e = FEntries[i];
      if (e->FRemoved) {
        if (FDepth == 1) {
          FEntries.erase(FEntries.begin() + std::ptrdiff_t(i));
          continue;
        }
      } else if (NowTicks() - e->FDue >= 0) {
        e->FDue += e->FPeriod;
        e->FCallback.Call(*e);  // `e` keeps the entry alive while it runs
      }
      ++i;
    }
  } catch (...) {
    --FDepth;
    throw;
  }
  --FDepth;
}

TTimers& Timers() {
  AssertUiThread();
  // The settings locations must outlive the service, which writes its interval when it goes at
  // the end of the process: made first, they are destroyed last.
  (void)AppDir();
  auto& t = Instance();
  if (!t) t = std::make_unique<TTimers>();
  return *t;
}

void FreeTimers() {
  AssertUiThread();
  Instance().reset();
}

}  // namespace elx
