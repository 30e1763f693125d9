// Loaded into the built tool (LD_PRELOAD) by the end-to-end tests: the reads
// of one input fail with EIO from a given byte on, as a disk with a bad
// block fails them, on the real file descriptor whichever way the tool
// reads it (read or pread, on its own thread or the run's).
//
//   KV1SNDX_FAIL_NAME  the input whose reads fail: a path ending in it, or
//                      "-" for standard input
//   KV1SNDX_FAIL_AT    the first byte that cannot be read
//   KV1SNDX_FAIL_UNTIL the first that can again, as after a scratch (else
//                      none can)
//   KV1SNDX_FAIL_MKDIR where set, no folder can be made whose name holds it
//                      (EACCES), as in a folder the user may not write in
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 1024;
std::atomic<bool> failing[kMaxFd];
std::atomic<long long> readsofar[kMaxFd];  // for a descriptor that cannot seek

const char* failname() {
  const char* n = std::getenv("KV1SNDX_FAIL_NAME");
  return n != nullptr && *n != '\0' ? n : nullptr;
}

long long failat() {
  const char* at = std::getenv("KV1SNDX_FAIL_AT");
  return at != nullptr ? std::atoll(at) : 0;
}

long long failuntil() {
  const char* until = std::getenv("KV1SNDX_FAIL_UNTIL");
  return until != nullptr && *until != '\0' ? std::atoll(until) : LLONG_MAX;
}

bool endswith(const char* path, const char* tail) {
  const std::size_t p = std::strlen(path);
  const std::size_t t = std::strlen(tail);
  return p >= t && std::strcmp(path + p - t, tail) == 0;
}

int opened(int fd, const char* path) {
  const char* name = failname();
  if (fd >= 0 && fd < kMaxFd) {
    failing[fd] = name != nullptr && std::strcmp(name, "-") != 0 && endswith(path, name);
    readsofar[fd] = 0;
  }
  return fd;
}

bool fails(int fd, long long at, std::size_t n) {
  if (fd == 0) {
    const char* name = failname();
    if (name == nullptr || std::strcmp(name, "-") != 0) return false;
  } else if (fd < 0 || fd >= kMaxFd || !failing[fd]) {
    return false;
  }
  return n > 0 && at + static_cast<long long>(n) > failat() && at < failuntil();
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeof(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Reads what comes before the first byte that fails, then fails; a read
// from inside the failing bytes fails.
ssize_t cutread(int fd, void* p, std::size_t n, long long at,
                ssize_t (*readit)(int, void*, std::size_t, long long)) {
  if (!fails(fd, at, n)) return readit(fd, p, n, at);
  if (at >= failat()) {
    errno = EIO;
    return -1;
  }
  return readit(fd, p, static_cast<std::size_t>(failat() - at), at);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeof(flags, ap);
  va_end(ap);
  return opened(real<int (*)(const char*, int, mode_t)>("open")(path, flags, mode), path);
}
int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeof(flags, ap);
  va_end(ap);
  return opened(real<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode), path);
}
int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeof(flags, ap);
  va_end(ap);
  return opened(real<int (*)(int, const char*, int, mode_t)>("openat")(dir, path, flags, mode),
                path);
}
int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeof(flags, ap);
  va_end(ap);
  return opened(real<int (*)(int, const char*, int, mode_t)>("openat64")(dir, path, flags, mode),
                path);
}

int mkdir(const char* path, mode_t mode) {
  const char* refused = std::getenv("KV1SNDX_FAIL_MKDIR");
  if (refused != nullptr && *refused != '\0' && std::strstr(path, refused) != nullptr) {
    errno = EACCES;
    return -1;
  }
  return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}
int mkdirat(int dir, const char* path, mode_t mode) {
  const char* refused = std::getenv("KV1SNDX_FAIL_MKDIR");
  if (refused != nullptr && *refused != '\0' && std::strstr(path, refused) != nullptr) {
    errno = EACCES;
    return -1;
  }
  return real<int (*)(int, const char*, mode_t)>("mkdirat")(dir, path, mode);
}

ssize_t read(int fd, void* p, std::size_t n) {
  static const auto plain = real<ssize_t (*)(int, void*, std::size_t)>("read");
  if (fd != 0 && (fd < 0 || fd >= kMaxFd || !failing[fd])) return plain(fd, p, n);
  const off_t here = lseek(fd, 0, SEEK_CUR);
  const long long at = here >= 0 ? here : readsofar[fd].load();
  const ssize_t got = cutread(fd, p, n, at, [](int f, void* q, std::size_t m, long long) {
    return real<ssize_t (*)(int, void*, std::size_t)>("read")(f, q, m);
  });
  if (got > 0) readsofar[fd] += got;
  return got;
}

ssize_t pread(int fd, void* p, std::size_t n, off_t at) {
  return cutread(fd, p, n, at, [](int f, void* q, std::size_t m, long long a) {
    return real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread")(f, q, m, a);
  });
}
ssize_t pread64(int fd, void* p, std::size_t n, off_t at) {
  return cutread(fd, p, n, at, [](int f, void* q, std::size_t m, long long a) {
    return real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread64")(f, q, m, a);
  });
}
}
