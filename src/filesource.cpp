#include "filesource.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform.h"

namespace kv1sndx {

namespace {

// A file, read ahead where it is a regular file (a pipe's read may wait for
// ever, and the reading thread is joined at the end). Each block handed
// over is read from its own offset, by a thread of the source's own or, when
// the run would otherwise wait for that thread, by the run itself: so the
// two share the reading where the run has little else to do.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, bool owned, bool ahead) : fd_(fd), owned_(owned) {
    const std::int64_t at = ahead ? systell(fd) : -1;
    ahead_ = at >= 0;
    next_ = ahead_ ? static_cast<std::uint64_t>(at) : 0;
    reached_ = next_;
  }
  ~FileSource() override {
    if (reader_.joinable()) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
      }
      changed_.notify_all();
      reader_.join();
    }
    if (owned_) {
      sysclose(fd_);
    } else if (ahead_) {
      // A file handed to the tool (standard input) is left where the
      // reading ended, as if it had been read in order.
      sysseek(fd_, reached_);
    }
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

  void begin(std::uint8_t* p, std::size_t n) override {
    if (!ahead_) {
      ByteSource::begin(p, n);
      return;
    }
    if (!reader_.joinable()) {
      // The thread inherits a mask that keeps the run's signals away from
      // it: their handler must interrupt the run itself.
      sysmaskthreadsignals(true);
      try {
        reader_ = std::thread([this] { work(); });
        sysmaskthreadsignals(false);
      } catch (const std::system_error&) {
        sysmaskthreadsignals(false);
        // No thread to be had (a limit on threads or on memory): nothing is
        // read yet, so the file's position is where the reading starts.
        ahead_ = false;
        ByteSource::begin(p, n);
        return;
      }
    }
    {
      const std::lock_guard<std::mutex> hold(lock_);
      assert(count_ < kMaxAhead);
      Slot& s = slots_[(first_ + count_) % kMaxAhead];
      s = Slot();
      s.p = p;
      s.n = n;
      s.at = next_;
      next_ += n;
      ++count_;
    }
    changed_.notify_all();
  }

  Block collect() override {
    if (!ahead_) return ByteSource::collect();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      Slot& oldest = slots_[first_];
      if (oldest.state == State::read) break;
      Slot* const s = oldest.state == State::waiting ? &oldest : waiting();
      if (s == nullptr) {
        changed_.wait(hold);
        continue;
      }
      // The oldest is read here and now, or else a later one while the
      // thread reads the oldest.
      s->state = State::reading;
      hold.unlock();
      fetch(*s, s != &oldest);
      hold.lock();
      s->state = State::read;
    }
    const Slot s = slots_[first_];
    first_ = (first_ + 1) % kMaxAhead;
    --count_;
    Block b;
    b.data = s.p;
    // The blocks after a short one may hold bytes from past a gap: the
    // input ends there.
    if (over_) return b;
    if (!s.failure.empty()) {
      over_ = true;
      throw ReadError(s.failure);
    }
    over_ = s.got < s.n;
    b.size = s.got;
    reached_ = s.at + s.got;
    b.looked = s.looked;
    b.found = s.found;
    return b;
  }

  void settle() override {
    if (!ahead_) {
      ByteSource::settle();
      return;
    }
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] {
      for (std::size_t i = 0; i < count_; ++i) {
        if (slots_[(first_ + i) % kMaxAhead].state == State::reading) return false;
      }
      return true;
    });
    first_ = 0;
    count_ = 0;
  }

 private:
  // Each read call asks for this much at most (well below kMaxIo): on a
  // processor whose cores share their copying power, reads of 512 KiB
  // looked through afterwards measured a quarter slower than this.
  static constexpr std::size_t kPiece = std::size_t{128} << 10;

  enum class State { waiting, reading, read };
  struct Slot {
    std::uint8_t* p = nullptr;
    std::size_t n = 0;
    std::uint64_t at = 0;  // the input offset it is read from
    State state = State::waiting;
    std::size_t got = 0;
    std::string failure;  // why the read failed, or ""
    bool looked = false;
    const std::uint8_t* found = nullptr;
  };

  // The first block handed over that nobody reads yet; under the lock.
  Slot* waiting() {
    for (std::size_t i = 0; i < count_; ++i) {
      Slot& s = slots_[(first_ + i) % kMaxAhead];
      if (s.state == State::waiting) return &s;
    }
    return nullptr;
  }

  // Reads the whole block, unless the input ends or fails first, and looks
  // through it if asked; without the lock, as the slot is the caller's.
  // The look goes over each piece read while it is still in the cache, and
  // stops at the first match.
  void fetch(Slot& s, bool look) const {
    look = look && look_ != nullptr;
    // What the look finds may start in the last bytes of the piece before.
    const std::size_t back = reach_ > 0 ? reach_ - 1 : 0;
    while (s.got < s.n) {
      const std::size_t want = std::min(s.n - s.got, kPiece);
      const std::int64_t got = sysreadat(fd_, s.p + s.got, want, s.at + s.got);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        s.failure = sysreason(errno);
        return;
      }
      if (got == 0) break;
      const std::size_t from = s.got < back ? 0 : s.got - back;
      s.got += static_cast<std::size_t>(got);
      if (look && s.found == nullptr) s.found = look_(s.p + from, s.got - from);
    }
    s.looked = look;
  }

  // The reading thread: reads the blocks handed over, in turn.
  void work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      Slot* s = nullptr;
      changed_.wait(hold, [this, &s] { return stop_ || (s = waiting()) != nullptr; });
      if (stop_) return;
      s->state = State::reading;
      hold.unlock();
      fetch(*s, true);
      hold.lock();
      s->state = State::read;
      changed_.notify_all();
    }
  }

  int fd_;
  bool owned_;
  bool ahead_ = false;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  // The blocks handed over, oldest first.
  std::array<Slot, kMaxAhead> slots_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::uint64_t next_ = 0;     // the input offset of the next block handed over
  std::uint64_t reached_ = 0;  // the input offset after the last block collected
  bool over_ = false;          // a block came back short or failed: the input ends
  bool stop_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> openfilesource(int fd, bool owned, bool regular) {
  return std::make_unique<FileSource>(fd, owned, regular);
}

}  // namespace kv1sndx
