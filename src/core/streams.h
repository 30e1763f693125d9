// Byte streams the extraction runs on: the input it scans, the output files
// it writes, and what opens them (the disk, or memory in tests).
#ifndef KV1SNDX_STREAMS_H
#define KV1SNDX_STREAMS_H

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

// An input as the reader sees it: the bytes held from the current position
// on, in buffers the window owns, moving forward only.
class ByteWindow {
 public:
  // The most bytes more() keeps in front of the next block.
  static constexpr std::size_t kMaxKeep = std::size_t{64} << 10;

  ByteWindow() = default;
  ByteWindow(const ByteWindow&) = delete;
  ByteWindow& operator=(const ByteWindow&) = delete;
  ByteWindow(ByteWindow&&) = delete;
  ByteWindow& operator=(ByteWindow&&) = delete;
  virtual ~ByteWindow() = default;

  // The bytes held from the current position on, at `p`.
  virtual std::size_t held(const std::uint8_t*& p) const = 0;
  // Holds the next block of the input after the bytes held, which stay in
  // front of it (no more than kMaxKeep of them); false at the end of the
  // input. Throws ReadError where the input fails.
  virtual bool more() = 0;
  // Passes over `n` of the bytes held.
  virtual void consume(std::size_t n) = 0;
  // The input offsets of the current position and of the first byte not
  // held yet.
  virtual std::uint64_t offset() const = 0;
  virtual std::uint64_t readsofar() const = 0;

  // What the look (see ByteSource::window) found in the newest block, from
  // `from`, its first byte, on: `found`, or nullptr for nothing. `looked`
  // is false where the window ran no look over it.
  struct Looked {
    bool looked = false;
    const std::uint8_t* from = nullptr;
    const std::uint8_t* found = nullptr;
  };
  virtual Looked looked() const { return {}; }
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

  // The source's length in bytes where it can move to any offset in it (a
  // regular file), else -1; seek() moves to `offset`, false where it cannot.
  virtual std::int64_t length() { return -1; }
  virtual bool seek(std::uint64_t /*offset*/) { return false; }

  // A window of this source's own, reading `capacity` bytes a block (a
  // file read ahead on a thread, say), which may run `look` over each
  // block while it is in the cache (what it finds is never longer than
  // `reach` bytes); nullptr where the reader's plain window serves.
  virtual std::unique_ptr<ByteWindow> window(std::size_t /*capacity*/, Look /*look*/,
                                             std::size_t /*reach*/) {
    return nullptr;
  }

  // Where the medium under this source (a scratched disc) could not be
  // read, so far: the spans it handed on as zeros instead, first byte and
  // length, in order. A source that reads another tells none of its.
  struct Unreadable {
    std::uint64_t from = 0;
    std::uint64_t size = 0;
  };
  virtual std::vector<Unreadable> unreadable() const { return {}; }
};

// What became of an unfinished file that was given up.
struct Discarded {
  bool created = true;  // the run created it, so it was removed; else it was emptied
  bool kept = false;    // an earlier file of its name is kept as it was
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

// Opens the files a run writes, by name.
class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  OutputFiles(OutputFiles&&) = delete;
  OutputFiles& operator=(OutputFiles&&) = delete;
  virtual ~OutputFiles() = default;

  // Creates the file or truncates an existing one; throws IoError with the
  // system's reason.
  virtual std::unique_ptr<ByteSink> openout(const std::string& name) = 0;
};

}  // namespace kv1sndx

#endif
