#include "diskfile.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "artefact.h"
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

class FileSink : public ByteSink {
 public:
  explicit FileSink(const std::string& name) : artefact_(name) {}
  ~FileSink() override {
    const SignalsHeld held;
    clearartefact();
    if (artefact_.fd >= 0) sysclose(artefact_.fd);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  FileSink(FileSink&&) = delete;
  FileSink& operator=(FileSink&&) = delete;

  // What a dying run removes: set up with signals held, from before the
  // file exists (see DiskStorage::openout).
  Artefact& artefact() { return artefact_; }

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
    while (n > 0) {
      const std::int64_t put = syswriteat(artefact_.fd, p, n, offset);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw WriteError(sysreason(errno));
      if (put == 0) throw WriteError(sysreason(ENOSPC));
      p += put;
      n -= static_cast<std::size_t>(put);
      offset += static_cast<std::uint64_t>(put);
    }
  }

  void finish() override {
    flush();
    // Complete once it is closed: until then a signal still removes it.
    const SignalsHeld held;
    const int fd = artefact_.fd;
    artefact_.fd = -1;
    if (sysclose(fd) != 0) throw WriteError(sysreason(errno));  // discard() removes it
    clearartefact();
  }

  Discarded discard() noexcept override {
    const SignalsHeld held;
    clearartefact();
    pendinglen_ = 0;
    Discarded d;
    d.created = artefact_.created;
    int& fd = artefact_.fd;
    if (d.created) {
      if (fd >= 0) sysclose(fd);
      fd = -1;
      if (sysunlink(artefact_.name.c_str()) != 0) d.failure = sysreason(errno);
      return d;
    }
    // The file was there before the run and is truncated already; it is
    // not ours to remove, but it must not pass for a whole sound either.
    if (fd < 0) fd = sysopen(artefact_.name, OpenFor::rewriting);
    const bool emptied = fd >= 0 && systruncate(fd) == 0;
    const int err = errno;
    if (fd >= 0) sysclose(fd);
    fd = -1;
    if (!emptied) d.failure = sysreason(err);
    return d;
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
      const std::int64_t put = syswritesome(artefact_.fd, a, an, b, bn);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw WriteError(sysreason(errno));
      }
      if (put == 0) throw WriteError(sysreason(ENOSPC));
      auto done = static_cast<std::size_t>(put);
      const std::size_t froma = done < an ? done : an;
      a += froma;
      an -= froma;
      done -= froma;
      b += done;
      bn -= done;
    }
  }

  Artefact artefact_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendinglen_ = 0;
};

constexpr const char* kNotRegular = "not a regular file";

// No system takes a name past a NUL byte: it would open another file.
void checkname(const std::string& name) {
  if (name.find('\0') != std::string::npos) throw IoError(sysreason(EINVAL));
}

}  // namespace

std::unique_ptr<ByteSource> DiskStorage::openin(const std::string& name) {
  checkname(name);
  const int fd = sysopen(name, OpenFor::reading);
  if (fd < 0) throw IoError(sysreason(errno));
  return openinput(fd, true);
}

std::unique_ptr<ByteSource> DiskStorage::openstdin() { return openinput(sysstdin(), false); }

std::unique_ptr<ByteSource> DiskStorage::openinput(int fd, bool owned) {
  const FileKind kind = sysfileinfo(fd, input_.id);
  if (kind == FileKind::directory) {
    if (owned) sysclose(fd);
    throw IoError(sysreason(EISDIR));
  }
  input_.known = kind != FileKind::unknown;
  return std::make_unique<FileSource>(fd, owned, kind == FileKind::regular);
}

void DiskStorage::inputs(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    FileId id;
    if (name.find('\0') == std::string::npos && sysnameinfo(name, id) == FileKind::regular) {
      inputs_.push_back(id);
    }
  }
}

std::string DiskStorage::outputkey(const std::string& base) {
  const std::size_t cut = base.find_last_of(kPathSeparators);
  const std::string folder = cut == std::string::npos ? "." : base.substr(0, cut + 1);
  const std::string leaf = cut == std::string::npos ? base : base.substr(cut + 1);
  FileId id;
  if (base.find('\0') != std::string::npos || sysnameinfo(folder, id) != FileKind::directory) {
    return "?" + base;  // no such folder: nothing can be written there
  }
  return std::to_string(id.device) + ":" + std::to_string(id.node) + "/" + sysfoldname(leaf);
}

const char* DiskStorage::refusal(FileKind kind, const FileId& id) const {
  const auto same = [&id](const FileId& o) { return id.device == o.device && id.node == o.node; };
  // Writing to a device or a FIFO could block or go nowhere.
  if (kind == FileKind::directory) return nullptr;  // the open itself says why
  if (kind != FileKind::regular) return kNotRegular;
  // Truncating an input would destroy the sounds it holds.
  if (input_.known && same(input_.id)) return "that is the input file";
  for (const FileId& in : inputs_) {
    if (same(in)) return "that is one of the input files";
  }
  return nullptr;
}

std::unique_ptr<ByteSink> DiskStorage::openout(const std::string& name) {
  checkname(name);
  auto sink = std::make_unique<FileSink>(name);
  Artefact& a = sink->artefact();
  // From the moment the file exists until it is the artefact, a signal
  // waits, so that no file is left behind without a word.
  const SignalsHeld held;
  // A name that another process takes or frees under the run is tried again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = sysopen(name, OpenFor::creating);
    if (fd >= 0) {
      a.fd = fd;
      setartefact(a);
      written(fd);
      return sink;
    }
    if (errno != EEXIST) break;
    fd = sysopen(name, OpenFor::rewriting);
    if (fd < 0 && errno == ENOENT) continue;
    FileId id;
    if (fd < 0 && errno == ELOOP) {
      // A symbolic link: never written through, but replaced, unless it
      // leads to what no output may be.
      const FileKind kind = sysnameinfo(name, id);
      if (const char* why = kind == FileKind::unknown ? nullptr : refusal(kind, id)) {
        throw IoError(why);
      }
      if (kind == FileKind::directory) throw IoError(sysreason(EISDIR));
      replace(name, a);
      written(a.fd);
      return sink;
    }
    if (fd < 0) break;
    std::uint64_t links = 1;
    const FileKind kind = sysfileinfo(fd, id, &links);
    if (const char* why = refusal(kind, id)) {
      sysclose(fd);
      throw IoError(why);
    }
    if (links > 1 || (!kLinksShow && written_.maybe(id))) {
      // Another name keeps this file's bytes (a backup copy made with
      // `cp -l`, a deduplicating tool, or an output of this run reached
      // through a link that passes for a file): the output gets a file of
      // its own.
      sysclose(fd);
      replace(name, a);
      written(a.fd);
      return sink;
    }
    if (systruncate(fd) != 0) {
      const int err = errno;
      sysclose(fd);
      throw IoError(sysreason(err));
    }
    a.fd = fd;
    a.created = false;
    setartefact(a);
    written(fd);
    return sink;
  }
  // ENXIO: a FIFO without a reader, or a device without its hardware.
  throw IoError(errno == ENXIO ? kNotRegular : sysreason(errno));
}

void DiskStorage::written(int fd) {
  FileId id;
  if (!kLinksShow && sysfileinfo(fd, id) != FileKind::unknown) written_.add(id);
}

namespace {

// Two places in a filter of 2^20 bits for a file. By its number alone:
// Wine gives some handles no volume, and a file of another volume with the
// same number is then taken for one of them, which loses nothing.
std::pair<std::size_t, std::size_t> places(const FileId& id) {
  std::uint64_t h = id.node * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << 20) - 1;
  return {static_cast<std::size_t>(h & kMask), static_cast<std::size_t>((h >> 32) & kMask)};
}

}  // namespace

void DiskStorage::Written::add(const FileId& id) {
  if (bits_.empty()) bits_.assign(kWords, 0);
  const auto [a, b] = places(id);
  bits_[a / 64] |= std::uint64_t{1} << (a % 64);
  bits_[b / 64] |= std::uint64_t{1} << (b % 64);
}

bool DiskStorage::Written::maybe(const FileId& id) const {
  if (bits_.empty()) return false;
  const auto [a, b] = places(id);
  return (bits_[a / 64] >> (a % 64) & 1) != 0 && (bits_[b / 64] >> (b % 64) & 1) != 0;
}

void DiskStorage::replace(const std::string& name, Artefact& a) {
  // A new file under a name of its own in the same folder, hidden and
  // short, made anew for each attempt; renamed over the link once it is
  // there. The artefact is that file from before it exists.
  const std::size_t cut = name.find_last_of(kPathSeparators);
  const std::string folder = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  const std::string stem = folder + ".kv1sndx-" + std::to_string(sysprocessid()) + "-";
  int fd = -1;
  while (fd < 0) {
    a.name = stem + std::to_string(++sides_);
    setartefact(a);
    fd = sysopen(a.name, OpenFor::creating);
    if (fd < 0 && errno != EEXIST) {
      const int err = errno;
      clearartefact();
      throw IoError(sysreason(err), a.name);
    }
  }
  a.fd = fd;
  if (sysrename(a.name, name) != 0) {
    const int err = errno;
    clearartefact();
    sysclose(fd);
    a.fd = -1;
    sysunlink(a.name.c_str());
    throw IoError(sysreason(err));
  }
  a.name = name;
}

}  // namespace kv1sndx
