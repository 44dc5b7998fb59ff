/*
 * Supplies the process-wide services with their defaults, the system clock, and helpers that send
 * prompts, log lines and event processing through the services, so each call checks the
 * user-interface thread in debug builds.
 */
#include "core/Services.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/UiThread.h"

namespace elx {

TVXServices& Services() {
  AssertUiThread();
  // Built on the first call: only Console, Now and Ticks are set, so LogLine writes nothing until
  // the application fills Log.
  static TVXServices services{
      nullptr,
      [](std::string_view line) { std::fprintf(stdout, "%.*s\n", int(line.size()), line.data()); },
      {},
      SystemNow,
      SystemTicks};
  return services;
}

double SystemNow() {
  using namespace std::chrono;
  // Local wall-clock time as the day count the record files use.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double ms = double(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  const double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0;
  // Days from 1899-12-30 to the local date.
  std::tm noon = local;
  noon.tm_hour = 12;
  noon.tm_min = noon.tm_sec = 0;
  // The local date taken as UTC noon and floored gives whole days since 1970-01-01, e.g.
  // 1970-01-02 gives 129600 / 86400 = 1.5, floored to 1, plus 25569.
  const double days = std::floor(double(timegm(&noon)) / 86400.0) + 25569.0;
  return days + secondsOfDay / 86400.0;
}

int64_t SystemTicks() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int Ask(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
  if (Services().Prompt) return Services().Prompt(kind, text, buttons);
  LogLine((kind == TPromptKind::Error ? "ERR: " : "") + std::string(text));
  return buttons == TPromptButtons::OK ? prOK : prCancel;
}

void LogLine(std::string_view line) {
  if (Services().Log) Services().Log(line);
}

void ProcessPendingEvents() {
  // A copy: the call may replace the services' function while it runs.
  if (auto process = Services().ProcessEvents) process();
}

}  // namespace elx
