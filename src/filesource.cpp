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
  FileSource(int fd, bool owned, bool regular, bool ahead)
      : fd_(fd), owned_(owned), regular_(regular), ahead_(regular && ahead) {}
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
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw ReadError(sysreason(errno));
    }
  }

  std::int64_t length() override { return regular_ ? syslength(fd_) : -1; }
  bool seek(std::uint64_t offset) override { return regular_ && sysseek(fd_, offset); }

  std::unique_ptr<ByteWindow> window(std::size_t capacity, Look look, std::size_t reach) override {
    const std::int64_t at = ahead_ ? systell(fd_) : -1;
    if (at < 0) return nullptr;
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
};

}  // namespace

std::unique_ptr<ByteSource> openfilesource(int fd, bool owned, bool regular, bool ahead) {
  return std::make_unique<FileSource>(fd, owned, regular, ahead);
}

}  // namespace kv1sndx
