#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

const std::size_t kMaxIo = std::size_t{1} << 30;

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

void (*onfatal)() = nullptr;

extern "C" void fatalsignal(int sig) {
  if (onfatal != nullptr) onfatal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

int sysopen(const std::string& name, OpenFor how) {
  // In the order of OpenFor: reading, creating, replacing, rewriting.
  constexpr int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_EXCL, O_WRONLY | O_CREAT, O_WRONLY};
  const int flags = kFlags[static_cast<int>(how)];
  return ::open(name.c_str(), flags | O_CLOEXEC, kNewFileMode);
}

int sysclose(int fd) { return ::close(fd); }

std::int64_t sysread(int fd, void* p, std::size_t n) { return ::read(fd, p, n); }

std::int64_t syswritesome(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  if (bn > kMaxIo) bn = kMaxIo;
  if (an == 0) return ::write(fd, b, bn);
  iovec parts[2] = {{const_cast<void*>(a), an}, {const_cast<void*>(b), bn}};
  return ::writev(fd, parts, bn == 0 ? 1 : 2);
}

bool sysseek(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int systruncate(int fd) { return ::ftruncate(fd, 0); }

int sysunlink(const char* name) { return ::unlink(name); }

bool sysfileid(int fd, std::uint64_t& device, std::uint64_t& node) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  node = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

std::int64_t syscopyrange(int from, int to, std::size_t n) {
#if defined(__linux__)
  return ::copy_file_range(from, nullptr, to, nullptr, n, 0);
#else
  (void)from;
  (void)to;
  (void)n;
  errno = ENOSYS;
  return -1;
#endif
}

std::string sysreason(int err) { return std::strerror(err); }

void sysonfatalsignal(void (*cleanup)()) {
  onfatal = cleanup;
  // With SIGXFSZ ignored, a file grown too large is a write error the run
  // reports itself.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = fatalsignal;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

}  // namespace kv1sndx
