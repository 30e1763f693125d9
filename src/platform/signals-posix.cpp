// The signals that end the run on a POSIX system: held off while the run
// changes what the cleanup reads, then the cleanup, then the end the signal
// itself would have made.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform.h"

namespace kv1sndx {

namespace {

// The signals that end the run. With SIGXFSZ ignored, a file grown too
// large is a write error the run reports itself.
constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

void (*onfatal)() = nullptr;

// How deep the run is in sysholdsignals(), and the signal that came then.
// Only the run's thread takes these signals (the others mask them), so the
// handler interrupts that thread and plain lock-free atomics suffice.
std::atomic<int> held{0};
std::atomic<int> waiting{0};

[[noreturn]] void die(int sig) {
  if (onfatal != nullptr) onfatal();
  ::signal(sig, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the signal ends the process
}

extern "C" void fatalsignal(int sig) {
  if (held.load() > 0) {
    int none = 0;
    waiting.compare_exchange_strong(none, sig);
    return;
  }
  die(sig);
}

}  // namespace

void sysonfatalsignal(void (*cleanup)()) {
  onfatal = cleanup;
  struct sigaction act {};
  act.sa_handler = fatalsignal;
  // While one is handled, the others wait: the handler's own writes to a
  // closed pipe must not start it again.
  sigemptyset(&act.sa_mask);
  for (const int sig : kFatalSignals) sigaddset(&act.sa_mask, sig);
  for (const int sig : kFatalSignals) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &act, nullptr);
  }
}

void sysholdsignals() {
  held.fetch_add(1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void sysreleasesignals() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (held.fetch_sub(1) != 1) return;
  // A signal that comes from here on is handled at once; one that came
  // while held is handled now.
  const int sig = waiting.exchange(0);
  if (sig != 0) die(sig);
}

bool syssignalwaiting() { return waiting.load() != 0; }

void sysmaskthreadsignals(bool masked) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kFatalSignals) sigaddset(&set, sig);
  ::pthread_sigmask(masked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace kv1sndx
