#include "filesource.h"

#include <cerrno>

#include "platform.h"
#include "readahead.h"

namespace kv1sndx {

namespace {

// A file on disk: read as the run asks, through the plain window, or,
// where it is a regular file, read ahead (a pipe's read may wait for ever,
// and the reading thread is joined at the end).
class FileSource : public ByteSource {
 public:
  FileSource(int fd, bool owned, bool regular, bool ahead, std::int64_t length)
      : fd_(fd),
        owned_(owned),
        regular_(regular),
        ahead_(regular && ahead),
        length_(length >= 0 ? length : kUnknown),
        at_(owned && regular ? 0 : -1) {}
  ~FileSource() override {
    if (owned_) sysclose(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  FileSource(FileSource&&) = delete;
  FileSource& operator=(FileSource&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    if (n > kMaxIo) n = kMaxIo;
    for (;;) {
      const std::int64_t got = sysread(fd_, p, n);
      if (got >= 0) {
        if (at_ >= 0) at_ += got;
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) throw ReadError(sysreason(errno));
    }
  }

  // Asked once: a file being read is not expected to change its length.
  std::int64_t length() override {
    if (regular_ && length_ == kUnknown) length_ = syslength(fd_);
    return regular_ ? length_ : -1;
  }
  bool seek(std::uint64_t offset) override {
    if (!regular_ || !sysseek(fd_, offset)) return false;
    at_ = static_cast<std::int64_t>(offset);
    return true;
  }

  std::unique_ptr<ByteWindow> window(std::size_t capacity, Look look, std::size_t reach) override {
    const std::int64_t at = !ahead_ ? -1 : at_ >= 0 ? at_ : systell(fd_);
    if (at < 0) return nullptr;
    // What one block holds is read as fast without a thread to read it.
    const std::int64_t length = this->length();
    if (length >= 0 && static_cast<std::uint64_t>(length - at) < capacity) return nullptr;
    ReadAhead::Settings s;
    s.capacity = capacity;
    s.look = look;
    s.reach = reach;
    s.leave = !owned_;
    // Without a thread, nothing is read yet: the plain window reads on
    // from the file's position.
    return ReadAhead::start(fd_, static_cast<std::uint64_t>(at), s);
  }

 private:
  int fd_;
  bool owned_;
  bool regular_;
  bool ahead_;
  static constexpr std::int64_t kUnknown = -2;
  std::int64_t length_;
  std::int64_t at_;  // the file's offset, where it is known (a file of our own opening)
};

}  // namespace

std::unique_ptr<ByteSource> openfilesource(int fd, bool owned, bool regular, bool ahead,
                                           std::int64_t length) {
  return std::make_unique<FileSource>(fd, owned, regular, ahead, length);
}

}  // namespace kv1sndx
