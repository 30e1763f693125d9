// Byte streams the extraction runs on: the input it scans, the output files
// it writes, and the place that opens them (the disk, or memory in tests).
#ifndef KV1SNDX_STREAMS_H
#define KV1SNDX_STREAMS_H

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv1sndx {

// A failed open, read, write or close; what() is the system's reason.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // `failed` names the file the system refused where that is not the one
  // asked for (a file made on the way to it).
  IoError(const std::string& reason, std::string failed)
      : std::runtime_error(reason), failed_(std::move(failed)) {}
  const std::string& failed() const { return failed_; }

 private:
  std::string failed_;
};
class ReadError : public IoError {
 public:
  using IoError::IoError;
};
class WriteError : public IoError {
 public:
  using IoError::IoError;
};

// A search over bytes that returns the first match, or nullptr.
using Look = const std::uint8_t* (*)(const std::uint8_t* p, std::size_t n);

// A block of the input read ahead (see ByteSource::begin).
struct Block {
  std::uint8_t* data = nullptr;         // the buffer it was read into
  std::size_t size = 0;                 // how many bytes it holds; 0 at the end of the input
  bool looked = false;                  // the source ran the look over it, which
  const std::uint8_t* found = nullptr;  // found this (nullptr: nothing)
};

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ByteSource(ByteSource&&) = delete;
  ByteSource& operator=(ByteSource&&) = delete;
  virtual ~ByteSource() = default;

  // Reads at most `n` bytes into `p` and returns how many; 0 means the end of
  // the input. Throws ReadError when the input reports an error instead.
  virtual std::size_t read(std::uint8_t* p, std::size_t n) = 0;

  // Reading ahead: begin() hands over the buffer `p` of `n` bytes for the
  // next block of the input, and collect() returns the oldest block handed
  // over, holding what read() would have put there. Up to kMaxAhead buffers
  // may be handed over at once; each is the source's to write into until it
  // is collected or settle() returns. A source that can reads them on a
  // thread of its own in between and runs the look over what it read; this
  // one reads each block as it is collected.
  static constexpr std::size_t kMaxAhead = 2;
  virtual void begin(std::uint8_t* p, std::size_t n) {
    assert(count_ < kMaxAhead);
    ahead_[(first_ + count_) % kMaxAhead] = {p, n};
    ++count_;
  }
  virtual Block collect() {
    const Ahead a = ahead_[first_];
    first_ = (first_ + 1) % kMaxAhead;
    --count_;
    Block b;
    b.data = a.p;
    b.size = read(a.p, a.n);
    return b;
  }
  // Takes back every buffer handed over, once no read is writing into it.
  virtual void settle() {
    first_ = 0;
    count_ = 0;
  }
  // The search to run over each block read ahead, where the source can;
  // what it finds is never longer than `reach` bytes, so a source may run
  // it over a block piece by piece.
  void lookwith(Look look, std::size_t reach) {
    look_ = look;
    reach_ = reach;
  }

 protected:
  Look look_ = nullptr;
  std::size_t reach_ = 0;

 private:
  struct Ahead {
    std::uint8_t* p = nullptr;
    std::size_t n = 0;
  };
  std::array<Ahead, kMaxAhead> ahead_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// What became of an unfinished file that was given up.
struct Discarded {
  bool created = true;  // the run created it, so it was removed; else it was emptied
  std::string failure;  // why that could not be done, or ""
};

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  ByteSink(ByteSink&&) = delete;
  ByteSink& operator=(ByteSink&&) = delete;
  virtual ~ByteSink() = default;

  // Appends all `n` bytes or throws WriteError, as do patch() and finish().
  virtual void write(const std::uint8_t* p, std::size_t n) = 0;
  // Overwrites `n` bytes already written, starting at `offset`.
  virtual void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) = 0;
  // Completes the file; a failure to close is a failed write.
  virtual void finish() = 0;
  // Gives up an unfinished file: removes it when this run created it,
  // otherwise leaves it empty, so that nothing claims to be a whole sound.
  virtual Discarded discard() noexcept = 0;
};

// Opens the run's files by name. Both throw IoError with the system's reason.
class Storage {
 public:
  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  Storage(Storage&&) = delete;
  Storage& operator=(Storage&&) = delete;
  virtual ~Storage() = default;

  virtual std::unique_ptr<ByteSource> openin(const std::string& name) = 0;
  // Standard input, for resource data that comes through a pipe.
  virtual std::unique_ptr<ByteSource> openstdin() = 0;
  // Creates the file or truncates an existing one.
  virtual std::unique_ptr<ByteSink> openout(const std::string& name) = 0;

  // The files a run is to read, named before any is opened: no output may
  // be one of them.
  virtual void inputs(const std::vector<std::string>& /*names*/) {}
  // What tells the files named `base` + more apart from those of another
  // base: two bases with the same key give their sounds the same files,
  // and a name whose key is another's key and more ends in the same place.
  virtual std::string outputkey(const std::string& base) { return base; }
};

}  // namespace kv1sndx

#endif
