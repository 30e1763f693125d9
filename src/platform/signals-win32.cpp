// The events that end the run on Windows (Ctrl+C, a closed console, the
// session ending): the console's handler, on a thread of its own, waits for
// the run to let go of what the cleanup reads, runs the cleanup and ends the
// process; and what the run tells it of its writes to a standard stream.
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "platform.h"

namespace kv1sndx {

namespace {

// The standard stream the run's thread is writing to, or -1 (a pipe nobody
// reads may keep it there for ever).
std::atomic<int> streamwriting{-1};
// The standard stream the run was writing when the console's handler went
// ahead without waiting for it: the run may write more of it between its
// writes, so the handler writes none of it (a write of its own there could
// wait for ever on a pipe nobody reads, or give a line twice).
std::atomic<int> runwrites{-1};

}  // namespace

void sysstreamwrite(int fd) { streamwriting = fd; }

std::int64_t syswritesoon(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  // A stream the run's own write waits on takes nothing more.
  if (streamwriting.load() == fd || runwrites.load() == fd) {
    errno = EAGAIN;
    return -1;
  }
  return syswritesome(fd, a, an, b, bn);
}

namespace {

void (*onfatal)() = nullptr;

// What the run holds while it changes what `onfatal` reads. The handler
// takes it and never gives it back: the process ends with it held, so the
// run cannot go on to free or change anything the handler reads.
CRITICAL_SECTION guard;
bool guardmade = false;

// How long the handler waits for the run to let go. The run holds the
// guard only across a few quick calls, or while it writes to a standard
// stream: a pipe nobody reads may keep it there for ever, and the cleanup
// goes ahead then, since such a write changes nothing the cleanup reads. A
// run that holds it longer for anything else ends without the cleanup,
// which could then read what the run is changing.
constexpr DWORD kGuardWaitMs = 3000;
// How long the cleanup may take after that: a removal and two lines.
constexpr DWORD kCleanupMs = 1000;

bool takeguard() {
  for (DWORD waited = 0; waited < kGuardWaitMs; ++waited) {
    if (TryEnterCriticalSection(&guard)) return true;
    const int writing = streamwriting.load();
    if (writing >= 0) {
      runwrites = writing;
      return true;
    }
    Sleep(1);
  }
  return false;
}

// Ends the run once the cleanup has had its time.
DWORD WINAPI endanyway(LPVOID /*unused*/) {
  Sleep(kGuardWaitMs + kCleanupMs);
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return 0;
}

// Ctrl+C, Ctrl+Break, a closed console window, logging off, shutting down:
// each ends the run at once, as an interrupt ends a Windows program, once
// the file being written is dealt with. This runs on a thread of its own.
BOOL WINAPI fatalevent(DWORD /*event*/) {
  // Whatever the cleanup may wait for, the run ends: under Wine on one
  // processor, removing the file can wait for ever while the run's own
  // thread waits on a pipe nobody reads.
  const HANDLE watchdog = CreateThread(nullptr, 0, endanyway, nullptr, 0, nullptr);
  if (watchdog != nullptr) CloseHandle(watchdog);
  if (onfatal != nullptr && takeguard()) onfatal();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void sysonfatalsignal(void (*cleanup)()) {
  if (!guardmade) InitializeCriticalSection(&guard);
  guardmade = true;
  onfatal = cleanup;
  SetConsoleCtrlHandler(fatalevent, TRUE);
}

void sysholdsignals() {
  if (guardmade) EnterCriticalSection(&guard);
}

void sysreleasesignals() {
  if (guardmade) LeaveCriticalSection(&guard);
}

bool syssignalwaiting() { return false; }

void sysmaskthreadsignals(bool /*masked*/) {}

}  // namespace kv1sndx
