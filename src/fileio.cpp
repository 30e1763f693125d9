#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef _WIN32
#include <io.h>

#include "winpath.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace kv1sndx {

namespace {

#ifdef _WIN32
using ioret = int;
constexpr unsigned kMaxIo = 1U << 30;  // _read and _write count in int
int sysopen(const std::string& name, int flags, int /*mode*/) {
  return ::_wopen(widepath(name).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}
ioret sysread(int fd, void* p, std::size_t n) { return ::_read(fd, p, static_cast<unsigned>(n)); }
ioret syswrite(int fd, const void* p, std::size_t n) {
  return ::_write(fd, p, static_cast<unsigned>(n));
}
// Both pieces in one call where the system can; at least one byte of them.
ioret syswrite2(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  if (an == 0) return syswrite(fd, b, bn > kMaxIo ? kMaxIo : bn);
  return syswrite(fd, a, an);
}
bool sysseek(int fd, std::uint64_t off) {
  return ::_lseeki64(fd, static_cast<__int64>(off), SEEK_SET) >= 0;
}
int sysclose(int fd) { return ::_close(fd); }
bool sysfileid(int fd, std::uint64_t& device, std::uint64_t& node) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &info)) {
    return false;
  }
  device = info.dwVolumeSerialNumber;
  node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
int systruncate(int fd) { return ::_chsize_s(fd, 0) == 0 ? 0 : -1; }
int sysunlink(const std::string& name) { return ::_wunlink(widepath(name).c_str()); }
#else
using ioret = ssize_t;
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
int sysopen(const std::string& name, int flags, int mode) {
  return ::open(name.c_str(), flags | O_CLOEXEC, mode);
}
ioret sysread(int fd, void* p, std::size_t n) { return ::read(fd, p, n); }
ioret syswrite2(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  if (an == 0) return ::write(fd, b, bn > kMaxIo ? kMaxIo : bn);
  iovec parts[2] = {{const_cast<void*>(a), an}, {const_cast<void*>(b), bn > kMaxIo ? kMaxIo : bn}};
  return ::writev(fd, parts, bn == 0 ? 1 : 2);
}
bool sysseek(int fd, std::uint64_t off) {
  return ::lseek(fd, static_cast<off_t>(off), SEEK_SET) >= 0;
}
int sysclose(int fd) { return ::close(fd); }
bool sysfileid(int fd, std::uint64_t& device, std::uint64_t& node) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  node = static_cast<std::uint64_t>(st.st_ino);
  return true;
}
int systruncate(int fd) { return ::ftruncate(fd, 0); }
int sysunlink(const std::string& name) { return ::unlink(name.c_str()); }
#endif

// The output file being written, for a signal that ends the process: it is
// removed (or emptied, when it was there before) so that no file is left
// that claims to be a whole sound. Set before the first byte, cleared once
// the file is complete.
struct Unfinished {
  std::atomic<int> fd{-1};
  std::atomic<bool> created{false};
  std::atomic<const char*> name{nullptr};
};
Unfinished unfinished;

void publish(int fd, const std::string& name, bool created) {
  unfinished.fd = fd;
  unfinished.created = created;
  unfinished.name = name.c_str();
}
void unpublish() { unfinished.name = nullptr; }

#ifndef _WIN32
extern "C" void ongivenup(int sig) {
  if (const char* name = unfinished.name.load()) {
    if (unfinished.created.load()) {
      ::unlink(name);
    } else if (::ftruncate(unfinished.fd.load(), 0) != 0) {
      // nothing more can be done on the way out
    }
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}
#endif

class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { sysclose(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  FileSource(FileSource&&) = delete;
  FileSource& operator=(FileSource&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    if (n > kMaxIo) n = kMaxIo;
    for (;;) {
      const ioret got = sysread(fd_, p, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw ReadError(reason(errno));
    }
  }

  int descriptor() const { return fd_; }

 private:
  int fd_;
};

class FileSink : public ByteSink {
 public:
  FileSink(int fd, std::string name, bool created)
      : fd_(fd), name_(std::move(name)), created_(created) {
    publish(fd_, name_, created_);
  }
  ~FileSink() override {
    unpublish();
    if (fd_ >= 0) sysclose(fd_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  FileSink(FileSink&&) = delete;
  FileSink& operator=(FileSink&&) = delete;

  // A header waits for the samples that follow it, so that a short sound
  // costs one write call and no copy.
  void write(const std::uint8_t* p, std::size_t n) override {
    if (n <= pending_.size() - pendinglen_) {
      std::memcpy(pending_.data() + pendinglen_, p, n);
      pendinglen_ += n;
      return;
    }
    const std::size_t held = pendinglen_;
    pendinglen_ = 0;
    writeall(pending_.data(), held, p, n);
  }

  void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
    flush();
    const std::uint64_t end = written_;
    if (!sysseek(fd_, offset)) throw WriteError(reason(errno));
    writeall(p, n, nullptr, 0);
    if (!sysseek(fd_, end)) throw WriteError(reason(errno));
    written_ = end;
  }

  void finish() override {
    flush();
    unpublish();
    const int fd = fd_;
    fd_ = -1;
    if (sysclose(fd) != 0) throw WriteError(reason(errno));
  }

  // Writes out what has gathered; the file's descriptor is then up to date.
  void flush() {
    const std::size_t held = pendinglen_;
    pendinglen_ = 0;
    writeall(pending_.data(), held, nullptr, 0);
  }

  int descriptor() const { return fd_; }
  void counted(std::uint64_t n) { written_ += n; }

  std::string discard() noexcept override {
    unpublish();
    pendinglen_ = 0;
    if (created_) {
      if (fd_ >= 0) sysclose(fd_);
      fd_ = -1;
      return sysunlink(name_) == 0 ? "removed" : "could not be removed: " + reason(errno);
    }
    // The file was there before the run and is truncated already; it is
    // not ours to remove, but it must not pass for a whole sound either.
    if (fd_ < 0) fd_ = sysopen(name_, O_WRONLY, 0);
    const bool emptied = fd_ >= 0 && systruncate(fd_) == 0;
    const int err = errno;
    if (fd_ >= 0) sysclose(fd_);
    fd_ = -1;
    return emptied ? "left empty" : "could not be emptied: " + reason(err);
  }

 private:
  // Writes `an` bytes at `a`, then `bn` bytes at `b`.
  void writeall(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
    while (an + bn > 0) {
      const ioret put = syswrite2(fd_, a, an, b, bn);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw WriteError(reason(errno));
      }
      if (put == 0) throw WriteError(reason(ENOSPC));
      auto done = static_cast<std::size_t>(put);
      written_ += done;
      const std::size_t froma = done < an ? done : an;
      a += froma;
      an -= froma;
      done -= froma;
      b += done;
      bn -= done;
    }
  }

  int fd_;
  std::string name_;
  bool created_;
  std::uint64_t written_ = 0;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendinglen_ = 0;
};

}  // namespace

std::string reason(int err) { return std::strerror(err); }

void cleanupongivingup() {
#ifndef _WIN32
  // A signal the caller chose to ignore stays ignored: with SIGXFSZ ignored,
  // a file grown too large is a write error the run reports itself.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = ongivenup;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
#endif
}

std::unique_ptr<ByteSource> DiskStorage::openin(const std::string& name) {
  const int fd = sysopen(name, O_RDONLY, 0);
  if (fd < 0) throw IoError(reason(errno));
  hasinput_ = sysfileid(fd, indevice_, innode_);
  return std::make_unique<FileSource>(fd);
}

std::unique_ptr<ByteSink> DiskStorage::openout(const std::string& name) {
  constexpr int kMode = 0666;  // narrowed by the user's umask
  bool created = true;
  int fd = sysopen(name, O_WRONLY | O_CREAT | O_EXCL, kMode);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = sysopen(name, O_WRONLY | O_CREAT, kMode);
    if (fd >= 0) {
      std::uint64_t device = 0;
      std::uint64_t node = 0;
      const bool isinput =
          hasinput_ && sysfileid(fd, device, node) && device == indevice_ && node == innode_;
      const int err = isinput || systruncate(fd) == 0 ? 0 : errno;
      if (isinput || err != 0) {
        sysclose(fd);
        throw IoError(isinput ? "that is the input file" : reason(err));
      }
    }
  }
  if (fd < 0) throw IoError(reason(errno));
  return std::make_unique<FileSink>(fd, name, created);
}

KernelCopy kernelcopy(ByteSource& from, ByteSink& to, std::uint64_t n) {
  KernelCopy result;
#if defined(__linux__)
  auto* source = dynamic_cast<FileSource*>(&from);
  auto* sink = dynamic_cast<FileSink*>(&to);
  if (source == nullptr || sink == nullptr) {
    result.refused = true;
    return result;
  }
  sink->flush();
  while (result.copied < n) {
    const std::uint64_t left = n - result.copied;
    const ssize_t put = ::copy_file_range(source->descriptor(), nullptr, sink->descriptor(),
                                          nullptr, left < kMaxIo ? left : kMaxIo, 0);
    if (put == 0) break;  // the end of the input
    if (put > 0) {
      result.copied += static_cast<std::uint64_t>(put);
      sink->counted(static_cast<std::uint64_t>(put));
    } else if (errno != EINTR) {
      // Not possible between these files (EXDEV, EINVAL, ENOSYS, ...), or
      // a read or write error, which the plain path then meets and names.
      result.refused = true;
      break;
    }
  }
#else
  (void)from;
  (void)to;
  (void)n;
  result.refused = true;
#endif
  return result;
}

}  // namespace kv1sndx
