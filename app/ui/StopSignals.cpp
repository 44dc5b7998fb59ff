/*
 * Turns SIGTERM, SIGHUP and SIGINT into calls on the event loop. The handler writes the signal
 * number as one byte into a process-wide socket pair. A QSocketNotifier on the read end then
 * drains those bytes and passes each one to the callback. If the pair already exists, the
 * constructor installs nothing, so only that first instance's destructor restores the default
 * handlers and closes the pair.
 */
#include "app/ui/StopSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace elx {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int gPipe[2] = {-1, -1};  // written by the handler, read on the event loop

void Handler(int sig) {
  // write may change errno, and the interrupted code may still read it.
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

TStopSignals::TStopSignals(std::function<void(int)> onStop) : FOnStop(std::move(onStop)) {
  if (gPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gPipe) != 0) return;
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Take(); });
  struct sigaction sa {};
  sa.sa_handler = Handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

TStopSignals::~TStopSignals() {
  if (!FNotifier) return;
  for (int sig : kSignals) std::signal(sig, SIG_DFL);
  delete FNotifier;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TStopSignals::Take() {
  unsigned char b = 0;
  // The read end is non-blocking, so the loop ends when no byte is left. Two queued signals make
  // two calls.
  while (::read(gPipe[0], &b, 1) == 1)
    if (FOnStop) FOnStop(b);
}

}  // namespace elx
