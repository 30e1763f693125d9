/*
 * Implements the system layer on POSIX calls: opening, reading, writing and identifying files,
 * filling the standard descriptors, and cleaning up on fatal signals. File calls mostly pass the
 * system's result straight on, with errno holding the reason for a failure, and leave short
 * transfers and retries to the caller. The one piece of shared state is the clean-up hook, set
 * before the handlers that call it are installed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

const std::size_t kMaxIo = std::size_t{1} << 30;

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

void (*onfatal)() = nullptr;

// Runs inside a signal handler, so the hook may use only async-signal-safe calls. Restoring the
// default action and raising the signal again lets the process end by that signal, which its
// parent can then see.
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
  // Reading goes without O_NONBLOCK, so opening a named pipe waits for its writer.
  if (how == OpenFor::reading) return ::open(name.c_str(), flags | O_CLOEXEC);
  // O_NONBLOCK stays: it changes nothing for the regular files that are
  // kept open, and saves a system call for every file.
  return ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
}

// Creates the file under a temporary name and renames it over `name`, replacing the directory
// entry rather than writing into the old file. The descriptor stays valid, as it refers to the
// file and not to its name.
int sysopenanew(const std::string& name) {
  const std::string made = name + ".kv1sndx-new";
  const int fd = sysopen(made, OpenFor::creating);
  if (fd < 0) return -1;
  if (::rename(made.c_str(), name.c_str()) != 0) {
    // close() and unlink() may change errno, so the reason rename() failed is kept across them.
    const int err = errno;
    ::close(fd);
    ::unlink(made.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

int sysclose(int fd) { return ::close(fd); }

std::int64_t sysread(int fd, void* p, std::size_t n) { return ::read(fd, p, n); }

std::int64_t sysreadat(int fd, void* p, std::size_t n, std::uint64_t at) {
  return ::pread(fd, p, n, static_cast<off_t>(at));
}

std::int64_t systell(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

// May write less than asked, even ending within `a`, so the caller must go on from the returned
// count.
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

namespace {

FileKind kindof(const struct stat& st, FileId& id) {
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.node = static_cast<std::uint64_t>(st.st_ino);
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  return S_ISDIR(st.st_mode) ? FileKind::directory : FileKind::other;
}

}  // namespace

// On failure `id` is left as it was, so it counts only when the kind is not unknown.
FileKind sysfileinfo(int fd, FileId& id) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? kindof(st, id) : FileKind::unknown;
}

FileKind sysnameinfo(const std::string& name, FileId& id) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? kindof(st, id) : FileKind::unknown;
}

int sysstdin() { return 0; }

std::string sysreason(int err) { return std::strerror(err); }

// Otherwise a file opened later could get descriptor 2, and error messages would be written into
// it.
void sysfillstdstreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, which is `fd` itself.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return;
  }
}

void sysonfatalsignal(void (*cleanup)()) {
  onfatal = cleanup;
  // With SIGXFSZ ignored, a file grown too large is a write error the run
  // reports itself.
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction now {};
    // A signal already ignored stays ignored, as SIGHUP is under nohup.
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = fatalsignal;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

}  // namespace kv1sndx
