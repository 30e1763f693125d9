#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kv1sndx {

namespace {

#ifdef _WIN32
using ioret = int;
constexpr unsigned kMaxIo = 1U << 30;  // _read and _write count in int
int sysopen(const std::string& name, int flags, int mode) {
  return ::_open(name.c_str(), flags | _O_BINARY, mode);
}
ioret sysread(int fd, void* p, std::size_t n) { return ::_read(fd, p, static_cast<unsigned>(n)); }
ioret syswrite(int fd, const void* p, std::size_t n) {
  return ::_write(fd, p, static_cast<unsigned>(n));
}
bool sysseek(int fd, std::uint64_t off) {
  return ::_lseeki64(fd, static_cast<__int64>(off), SEEK_SET) >= 0;
}
int sysclose(int fd) { return ::_close(fd); }
int systruncate(int fd) { return ::_chsize_s(fd, 0) == 0 ? 0 : -1; }
int sysunlink(const std::string& name) { return ::_unlink(name.c_str()); }
#else
using ioret = ssize_t;
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
int sysopen(const std::string& name, int flags, int mode) {
  return ::open(name.c_str(), flags | O_CLOEXEC, mode);
}
ioret sysread(int fd, void* p, std::size_t n) { return ::read(fd, p, n); }
ioret syswrite(int fd, const void* p, std::size_t n) { return ::write(fd, p, n); }
bool sysseek(int fd, std::uint64_t off) {
  return ::lseek(fd, static_cast<off_t>(off), SEEK_SET) >= 0;
}
int sysclose(int fd) { return ::close(fd); }
int systruncate(int fd) { return ::ftruncate(fd, 0); }
int sysunlink(const std::string& name) { return ::unlink(name.c_str()); }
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

 private:
  int fd_;
};

class FileSink : public ByteSink {
 public:
  FileSink(int fd, std::string name, bool created)
      : fd_(fd), name_(std::move(name)), created_(created) {}
  ~FileSink() override {
    if (fd_ >= 0) sysclose(fd_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  FileSink(FileSink&&) = delete;
  FileSink& operator=(FileSink&&) = delete;

  void write(const std::uint8_t* p, std::size_t n) override {
    while (n > 0) {
      const ioret put = syswrite(fd_, p, n > kMaxIo ? kMaxIo : n);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw WriteError(reason(errno));
      }
      if (put == 0) throw WriteError(reason(ENOSPC));
      p += put;
      n -= static_cast<std::size_t>(put);
      written_ += static_cast<std::uint64_t>(put);
    }
  }

  void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
    const std::uint64_t end = written_;
    if (!sysseek(fd_, offset)) throw WriteError(reason(errno));
    write(p, n);
    if (!sysseek(fd_, end)) throw WriteError(reason(errno));
    written_ = end;
  }

  void finish() override {
    const int fd = fd_;
    fd_ = -1;
    if (sysclose(fd) != 0) throw WriteError(reason(errno));
  }

  std::string discard() noexcept override {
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
  int fd_;
  std::string name_;
  bool created_;
  std::uint64_t written_ = 0;
};

}  // namespace

std::string reason(int err) { return std::strerror(err); }

std::unique_ptr<ByteSource> DiskStorage::openin(const std::string& name) {
  const int fd = sysopen(name, O_RDONLY, 0);
  if (fd < 0) throw IoError(reason(errno));
  return std::make_unique<FileSource>(fd);
}

std::unique_ptr<ByteSink> DiskStorage::openout(const std::string& name) {
  constexpr int kMode = 0666;  // narrowed by the user's umask
  bool created = true;
  int fd = sysopen(name, O_WRONLY | O_CREAT | O_EXCL, kMode);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = sysopen(name, O_WRONLY | O_CREAT | O_TRUNC, kMode);
  }
  if (fd < 0) throw IoError(reason(errno));
  return std::make_unique<FileSink>(fd, name, created);
}

}  // namespace kv1sndx
