#include "filesource.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform.h"
#include "rawsectors.h"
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
        ondisc_(owned && sysondisc(fd)),
        ahead_(regular && ahead && !ondisc_),
        length_(length >= 0 ? length : kUnknown),
        at_(owned && (regular || ondisc_) ? 0 : -1) {}
  ~FileSource() override {
    if (owned_) sysclose(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  FileSource(FileSource&&) = delete;
  FileSource& operator=(FileSource&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    if (n > kMaxIo) n = kMaxIo;
    for (int tries = 0;;) {
      const std::int64_t got = sysread(fd_, p, n);
      if (got >= 0) {
        if (at_ >= 0) at_ += got;
        return static_cast<std::size_t>(got);
      }
      if (errno == EINTR) continue;
      if (errno != EIO || !ondisc_ || at_ < 0) throw ReadError(sysreason(errno));
      if (++tries == kTries) return salvage(p, n);
    }
  }

  std::vector<Unreadable> unreadable() const override { return unreadable_; }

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
  // A disc's sector, the least a drive reads: its user data alone.
  static constexpr std::size_t kSector = kUserData;
  // Reads of a disc tried again before they are given up.
  static constexpr int kTries = 3;

  // The `n` bytes from at_ that a disc failed to give in one read: read in
  // halves, down to one sector, each tried again; a sector that cannot be
  // read is handed on as zeros and noted. The end of the disc ends it.
  std::size_t salvage(std::uint8_t* p, std::size_t n) {
    const std::size_t got = readpart(p, static_cast<std::uint64_t>(at_), n);
    at_ += static_cast<std::int64_t>(got);
    if (!sysseek(fd_, static_cast<std::uint64_t>(at_))) throw ReadError(sysreason(errno));
    return got;
  }

  std::size_t readpart(std::uint8_t* p, std::uint64_t at, std::size_t n) {
    for (int tries = 0; tries < kTries;) {
      std::size_t held = 0;
      while (held < n) {
        const std::int64_t got = sysreadat(fd_, p + held, n - held, at + held);
        if (got == 0) return held;  // the end of the disc
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        held += static_cast<std::size_t>(got);
      }
      if (held == n) return n;
      if (errno != EIO) throw ReadError(sysreason(errno));
      ++tries;
    }
    if (n <= kSector) {
      std::fill(p, p + n, std::uint8_t{0});
      if (!unreadable_.empty() && unreadable_.back().from + unreadable_.back().size == at) {
        unreadable_.back().size += n;
      } else {
        unreadable_.push_back({at, n});
      }
      return n;
    }
    // Halves that end on a sector's boundary.
    std::size_t half = static_cast<std::size_t>((at + n / 2) / kSector * kSector - at);
    if (half == 0 || half >= n)
      half = std::min(n, kSector - static_cast<std::size_t>(at % kSector));
    const std::size_t first = readpart(p, at, half);
    if (first < half) return first;
    return first + readpart(p + half, at + half, n - half);
  }

  int fd_;
  bool owned_;
  bool regular_;
  bool ondisc_;  // a disc's, whose sectors that fail are read as zeros
  std::vector<Unreadable> unreadable_;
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
