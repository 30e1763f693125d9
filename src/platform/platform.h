// The system calls underneath the files the tool reads and writes, one
// implementation per platform (platform-posix.cpp, platform-win32.cpp).
// Failures return -1 (or false) with errno set, as the C library does.
#ifndef KV1SNDX_PLATFORM_H
#define KV1SNDX_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kv1sndx {

// The most one read or write asks of the system at a time.
extern const std::size_t kMaxIo;

// The characters that end a folder's name in a path.
extern const char* const kPathSeparators;

// Whether opening a name as itself always shows a symbolic link there;
// false where one can pass for the file it leads to (a Unix link seen
// through Wine).
extern const bool kLinksShow;

// Opening for writing never waits: a FIFO without a reader fails at once
// (ENXIO) instead of blocking the run. No way of opening for writing
// follows a symbolic link at the name itself.
enum class OpenFor {
  reading,
  creating,   // a new file; fails with EEXIST when the name is taken
  rewriting,  // the file that is there already; fails with ELOOP where the name is a link
};
int sysopen(const std::string& name, OpenFor how);
int sysclose(int fd);
// Gives the file `from` the name `to`, in place of whatever had it.
int sysrename(const std::string& from, const std::string& to);

// The folder `name`, open so that the files in it can be reached through
// it whatever becomes of its name (a link swapped for another); kNoFolder
// where the system keeps no such thing, and the names are then used whole.
constexpr int kNoFolder = -1;
int sysopenfolder(const std::string& name);
// sysopen(), sysrename(), sysunlink() and sysnameinfo() of names in the
// folder open as `folder` (or whole names where it is kNoFolder).
int sysopenin(int folder, const std::string& name, OpenFor how);
int sysrenamein(int folder, const std::string& from, const std::string& to);
int sysunlinkin(int folder, const char* name);  // async-signal-safe
// Makes, and removes, the empty folder `name` in the folder open as `folder`.
int sysmakefolderin(int folder, const std::string& name);
int sysremovefolderin(int folder, const std::string& name);

std::int64_t sysread(int fd, void* p, std::size_t n);
// Reads from the file offset `at`, leaving the file position as it is where
// the system can; safe beside other such reads of the same file.
std::int64_t sysreadat(int fd, void* p, std::size_t n, std::uint64_t at);
// The file position, or -1.
std::int64_t systell(int fd);
// Writes from `an` bytes at `a` and then `bn` bytes at `b`, in order, in one
// call where the system can: returns how many bytes went out, at least one
// unless the call failed.
std::int64_t syswritesome(int fd, const void* a, std::size_t an, const void* b, std::size_t bn);
// The same for a run that is dying: where `fd` takes nothing for a moment
// (a pipe nobody reads), nothing more is written to it. Async-signal-safe.
std::int64_t syswritesoon(int fd, const void* a, std::size_t an, const void* b, std::size_t bn);
// The run's thread goes into a write to the standard stream `fd`, which
// may wait for ever, or comes out of it (-1): a signal that comes meanwhile
// deals with the file being written without waiting for it.
void sysstreamwrite(int fd);
// Writes up to `n` bytes at the file offset `at`, leaving the file position
// as it is.
std::int64_t syswriteat(int fd, const void* p, std::size_t n, std::uint64_t at);
bool sysseek(int fd, std::uint64_t offset);
// How many descriptors the process may hold open at once.
std::uint64_t sysdescriptorlimit();
// Whether the open file `fd` is a disc's, whose reads may fail where it is
// scratched: a device, or a file on an ISO 9660 or UDF file system.
bool sysondisc(int fd);
// The length of the regular file `fd`, or -1.
std::int64_t syslength(int fd);
int systruncate(int fd);
int sysunlink(const char* name);

// The device and file number that tell two open files apart.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
};
enum class FileKind { regular, directory, other, unknown };
// What kind of file `fd` is and which one, in one question to the system;
// unknown, with `id` untouched, when the system cannot tell. `links`, where
// given, receives the number of names the file has.
// `size`, where given, its length in bytes.
FileKind sysfileinfo(int fd, FileId& id, std::uint64_t* links = nullptr,
                     std::int64_t* size = nullptr);
// The same for the file `name` leads to.
FileKind sysnameinfo(const std::string& name, FileId& id);
FileKind sysnameinfoin(int folder, const std::string& name, FileId& id);
// What the name `name` in `folder` is itself, a symbolic link not followed
// (`link` says it is one), and whether the run may write to it.
FileKind sysentryinfoin(int folder, const std::string& name, FileId& id, bool& link,
                        bool& writable);

// A name as its folder's file system compares it: the same bytes, or on
// Windows, where case makes no difference, in small letters.
std::string sysfoldname(const std::string& name);

// A number that no other running process has.
unsigned long sysprocessid();

// Standard input as a descriptor to read binary data from.
int sysstdin();

// Why the system would not give the file `name` for that name, else "":
// on Windows a device's name, or, where `writing`, a name it cuts short.
std::string sysrefusesname(const std::string& name, bool writing);

// The system's reason for errno value `err`.
std::string sysreason(int err);

// Opens whichever of standard input, output and error is closed on the null
// device, so that no file the run opens takes its place and receives what
// is meant for the console. False when one stays closed.
bool sysfillstdstreams();

// Whether standard output is a terminal, which wants each line at once.
bool sysstdoutisterminal();

// From now on a signal that would end the process (interrupt, quit,
// hang-up, termination, a closed pipe, a file grown past its limit; on
// Windows a Ctrl+C, a closed console or a shutdown) first calls `cleanup`,
// then ends the process as the signal would have. A signal the caller
// chose to ignore stays ignored. `cleanup` runs in a signal handler, or on
// Windows on a thread of its own: it may only make async-signal-safe calls,
// and reads only what sysholdsignals() guards.
void sysonfatalsignal(void (*cleanup)());

// Between sysholdsignals() and the matching sysreleasesignals() (pairs may
// nest), `cleanup` does not run: a signal that comes then is dealt with at
// the release. What the run changes in between is what `cleanup` reads, so
// it never sees it half changed. Held only across a few quick system
// calls, never across a wait for the user.
void sysholdsignals();
void sysreleasesignals();
// Whether a signal came while held and waits for the release: a call that
// a signal cut short is then not to be made again.
bool syssignalwaiting();

// Signals wait while one of these lives.
class SignalsHeld {
 public:
  SignalsHeld() { sysholdsignals(); }
  ~SignalsHeld() { sysreleasesignals(); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  SignalsHeld(SignalsHeld&&) = delete;
  SignalsHeld& operator=(SignalsHeld&&) = delete;
};

// Keeps the signals above away from the calling thread (true) or lets them
// in again (false): a thread made in between inherits this, so that only
// the run's own thread ever handles them.
void sysmaskthreadsignals(bool masked);

// Starts `work` on `thread`, masked from those signals; false where no
// thread can be had.
template <typename Work>
bool sysstartthread(std::thread& thread, Work work) {
  sysmaskthreadsignals(true);
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    sysmaskthreadsignals(false);
    return false;
  }
  sysmaskthreadsignals(false);
  return true;
}

}  // namespace kv1sndx

#endif
