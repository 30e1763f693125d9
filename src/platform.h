// The system calls underneath the files the tool reads and writes, one
// implementation per platform (platform-posix.cpp, platform-win32.cpp).
// Failures return -1 (or false) with errno set, as the C library does.
#ifndef KV1SNDX_PLATFORM_H
#define KV1SNDX_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv1sndx {

// The most one read or write asks of the system at a time.
extern const std::size_t kMaxIo;

// Opening for writing never waits: a FIFO without a reader fails at once
// (ENXIO) instead of blocking the run.
enum class OpenFor {
  reading,
  creating,   // a new file; fails with EEXIST when the name is taken
  replacing,  // a file of that name, created when it is not there, kept as it is when it is
  rewriting,  // a file that must be there already
};
int sysopen(const std::string& name, OpenFor how);
// Puts a new empty file in the place of `name` (made under a name of its
// own, then renamed over it, so that a link there is replaced and not
// followed) and opens it for writing.
int sysopenanew(const std::string& name);
int sysclose(int fd);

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
bool sysseek(int fd, std::uint64_t offset);
int systruncate(int fd);
int sysunlink(const char* name);

// The device and file number that tell two open files apart.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
};
enum class FileKind { regular, directory, other, unknown };
// What kind of file `fd` is and which one, in one question to the system;
// unknown, with `id` untouched, when the system cannot tell.
FileKind sysfileinfo(int fd, FileId& id);
// The same for the file `name` leads to.
FileKind sysnameinfo(const std::string& name, FileId& id);

// Standard input as a descriptor to read binary data from.
int sysstdin();

// The system's reason for errno value `err`.
std::string sysreason(int err);

// Opens whichever of standard input, output and error is closed on the null
// device, so that no file the run opens takes its place and receives what
// is meant for the console.
void sysfillstdstreams();

// From now on a signal that would end the process (interrupt, quit,
// hang-up, termination, a closed pipe, a file grown past its limit) first
// calls `cleanup`, then ends the process as the signal would have. A signal
// the caller chose to ignore stays ignored. `cleanup` must be safe to call
// from a signal handler.
void sysonfatalsignal(void (*cleanup)());

}  // namespace kv1sndx

#endif
