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

enum class OpenFor {
  reading,
  creating,   // a new file; fails with EEXIST when the name is taken
  replacing,  // a file of that name, created when it is not there, kept as it is when it is
  rewriting,  // a file that must be there already
};
int sysopen(const std::string& name, OpenFor how);
int sysclose(int fd);

std::int64_t sysread(int fd, void* p, std::size_t n);
// Writes from `an` bytes at `a` and then `bn` bytes at `b`, in order, in one
// call where the system can: returns how many bytes went out, at least one
// unless the call failed.
std::int64_t syswritesome(int fd, const void* a, std::size_t an, const void* b, std::size_t bn);
bool sysseek(int fd, std::uint64_t offset);
int systruncate(int fd);
int sysunlink(const char* name);

// The device and file number that tell two open files apart.
bool sysfileid(int fd, std::uint64_t& device, std::uint64_t& node);

// Copies up to `n` bytes from the position of `from` to the position of
// `to` inside the kernel; -1 with errno set where it cannot (ENOSYS on
// systems without such a call).
std::int64_t syscopyrange(int from, int to, std::size_t n);

// The system's reason for errno value `err`.
std::string sysreason(int err);

// From now on a signal that would end the process silently (interrupt,
// hang-up, termination, a closed pipe, a file grown past its limit) first
// calls `cleanup`, then ends the process as the signal would have. A signal
// the caller chose to ignore stays ignored. `cleanup` must be safe to call
// from a signal handler.
void sysonfatalsignal(void (*cleanup)());

}  // namespace kv1sndx

#endif
