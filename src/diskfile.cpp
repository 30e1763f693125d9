#include "diskfile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "artefact.h"
#include "platform.h"

namespace kv1sndx {

namespace {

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
      const std::int64_t got = sysread(fd_, p, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw ReadError(sysreason(errno));
    }
  }

  int descriptor() const override { return fd_; }

 private:
  int fd_;
};

class FileSink : public ByteSink {
 public:
  FileSink(int fd, std::string name, bool created)
      : fd_(fd), name_(std::move(name)), created_(created) {
    setartefact(fd_, name_, created_);
  }
  ~FileSink() override {
    clearartefact();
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
    const std::size_t waiting = pendinglen_;
    pendinglen_ = 0;
    writeall(pending_.data(), waiting, p, n);
  }

  void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
    flush();
    const std::uint64_t end = written_;
    if (!sysseek(fd_, offset)) throw WriteError(sysreason(errno));
    writeall(p, n, nullptr, 0);
    if (!sysseek(fd_, end)) throw WriteError(sysreason(errno));
    written_ = end;
  }

  void finish() override {
    flush();
    clearartefact();
    const int fd = fd_;
    fd_ = -1;
    if (sysclose(fd) != 0) throw WriteError(sysreason(errno));
  }

  Discarded discard() noexcept override {
    clearartefact();
    pendinglen_ = 0;
    Discarded d;
    d.created = created_;
    if (created_) {
      if (fd_ >= 0) sysclose(fd_);
      fd_ = -1;
      if (sysunlink(name_.c_str()) != 0) d.failure = sysreason(errno);
      return d;
    }
    // The file was there before the run and is truncated already; it is
    // not ours to remove, but it must not pass for a whole sound either.
    if (fd_ < 0) fd_ = sysopen(name_, OpenFor::rewriting);
    const bool emptied = fd_ >= 0 && systruncate(fd_) == 0;
    const int err = errno;
    if (fd_ >= 0) sysclose(fd_);
    fd_ = -1;
    if (!emptied) d.failure = sysreason(err);
    return d;
  }

  KernelCopy copyfrom(ByteSource& from, std::uint64_t n) override {
    KernelCopy result;
    const int in = from.descriptor();
    if (in < 0) {
      result.refused = true;
      return result;
    }
    flush();
    while (result.copied < n) {
      const std::uint64_t left = n - result.copied;
      const std::int64_t put = syscopyrange(in, fd_, left < kMaxIo ? left : kMaxIo);
      if (put == 0) break;  // the end of the input
      if (put > 0) {
        result.copied += static_cast<std::uint64_t>(put);
        written_ += static_cast<std::uint64_t>(put);
      } else if (errno != EINTR) {
        // Not possible between these files (EXDEV, EINVAL, ENOSYS, ...), or
        // a read or write error, which the plain path then meets and names.
        result.refused = true;
        break;
      }
    }
    return result;
  }

 private:
  // Writes out what has gathered, so that the file is up to date.
  void flush() {
    const std::size_t waiting = pendinglen_;
    pendinglen_ = 0;
    writeall(pending_.data(), waiting, nullptr, 0);
  }

  // Writes `an` bytes at `a`, then `bn` bytes at `b`.
  void writeall(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
    while (an + bn > 0) {
      const std::int64_t put = syswritesome(fd_, a, an, b, bn);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw WriteError(sysreason(errno));
      }
      if (put == 0) throw WriteError(sysreason(ENOSPC));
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

std::unique_ptr<ByteSource> DiskStorage::openin(const std::string& name) {
  const int fd = sysopen(name, OpenFor::reading);
  if (fd < 0) throw IoError(sysreason(errno));
  hasinput_ = sysfileid(fd, indevice_, innode_);
  return std::make_unique<FileSource>(fd);
}

std::unique_ptr<ByteSink> DiskStorage::openout(const std::string& name) {
  bool created = true;
  int fd = sysopen(name, OpenFor::creating);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = sysopen(name, OpenFor::replacing);
    if (fd >= 0) {
      std::uint64_t device = 0;
      std::uint64_t node = 0;
      const bool isinput =
          hasinput_ && sysfileid(fd, device, node) && device == indevice_ && node == innode_;
      const int err = isinput || systruncate(fd) == 0 ? 0 : errno;
      if (isinput || err != 0) {
        sysclose(fd);
        throw IoError(isinput ? "that is the input file" : sysreason(err));
      }
    }
  }
  if (fd < 0) throw IoError(sysreason(errno));
  return std::make_unique<FileSink>(fd, name, created);
}

}  // namespace kv1sndx
