// A regular file read ahead: the window's own thread reads the next blocks
// into buffers the window owns while the run works in the current one,
// and looks through each piece it reads while that is still in the cache.
// When the run would wait for the thread, it reads the next block itself,
// so that on input with few sounds the two share the reading.
#ifndef KV1SNDX_READAHEAD_H
#define KV1SNDX_READAHEAD_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pagebuffer.h"
#include "streams.h"

namespace kv1sndx {

// The bytes kept in front of a block come before it in the same buffer.
static_assert(ByteWindow::kMaxKeep % kPageSize == 0, "reads must start on a page boundary");

class ReadAhead : public ByteWindow {
 public:
  // Reads `n` bytes at most from offset `at` of `fd` into `p`, as
  // sysreadat() does; tests put another in its place.
  using ReadAt = std::int64_t (*)(int fd, void* p, std::size_t n, std::uint64_t at);

  struct Settings {
    std::size_t capacity = 0;  // the size of each block
    Look look = nullptr;       // run over each piece read, where given
    std::size_t reach = 0;     // the longest match the look finds
    ReadAt readat = nullptr;   // sysreadat() where not given
    bool leave = false;        // leaves the file's position where the reading ended
  };

  // Reads `fd` from offset `at` on; nullptr where no thread can be had (a
  // limit on threads or on memory), and nothing is read then.
  static std::unique_ptr<ReadAhead> start(int fd, std::uint64_t at, const Settings& settings);
  // Stops the thread once no read writes into a buffer any more.
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ReadAhead(ReadAhead&&) = delete;
  ReadAhead& operator=(ReadAhead&&) = delete;

  std::size_t held(const std::uint8_t*& p) const override {
    p = cur_ + pos_;
    return end_ - pos_;
  }
  bool more() override;
  void consume(std::size_t n) override { pos_ += n; }
  std::uint64_t offset() const override { return base_ + pos_; }
  std::uint64_t readsofar() const override { return base_ + end_; }
  Looked looked() const override { return looked_; }

 private:
  static constexpr std::size_t kBuffers = 3;  // one worked in, two read ahead
  // Each read call asks for this much at most: on a processor whose cores
  // share their copying power, reads of 512 KiB looked through afterwards
  // measured a quarter slower than this.
  static constexpr std::size_t kPiece = std::size_t{128} << 10;

  enum class State { waiting, reading, read };
  // A block handed to the thread, the buffer it goes into and how it fared.
  struct Slot {
    std::uint8_t* p = nullptr;  // where its bytes go: kMaxKeep into a buffer
    std::uint64_t at = 0;       // the input offset it is read from
    State state = State::waiting;
    std::size_t got = 0;
    std::string failure;  // why the read failed, or ""
    bool looked = false;
    const std::uint8_t* found = nullptr;
  };

  ReadAhead(int fd, std::uint64_t at, const Settings& settings);

  // Hands the block after the last one to the thread, into `buffer`.
  void handover(std::uint8_t* buffer);
  // The first block handed over that nobody reads yet; under the lock.
  Slot* waiting();
  // Reads the whole block, unless the input ends or fails first, and looks
  // through it if asked; without the lock, as the slot is the caller's.
  void fetch(Slot& s, bool look) const;
  // The thread: reads the blocks handed over, in turn.
  void work();

  const int fd_;
  const Settings settings_;
  std::vector<PageBuffer> bufs_;  // kBuffers of them
  std::uint8_t* cur_;             // the buffer worked in
  std::size_t pos_ = kMaxKeep;
  std::size_t end_ = kMaxKeep;
  std::uint64_t base_;  // the input offset of cur_[0], as if it were there
  Looked looked_;
  bool ended_ = false;
  bool over_ = false;      // a block came back short or failed: the input ends
  std::uint64_t next_;     // the input offset of the next block handed over
  std::uint64_t reached_;  // the input offset after the last block held

  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  // The blocks handed over, oldest first.
  std::array<Slot, kBuffers - 1> slots_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  bool stop_ = false;
};

}  // namespace kv1sndx

#endif
