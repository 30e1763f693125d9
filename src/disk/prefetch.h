// Any byte source read ahead on a thread of its own: what an archive
// unpacks (and checks) is unpacked while the run scans and writes what
// came before it.
#ifndef KV1SNDX_PREFETCH_H
#define KV1SNDX_PREFETCH_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "streams.h"

namespace kv1sndx {

class Prefetch : public ByteSource {
 public:
  // Reads `in`, which outlives it, ahead; nullptr where no thread can be had.
  static std::unique_ptr<Prefetch> start(ByteSource& in);
  // Stops the thread: it ends its current read of `in` first.
  ~Prefetch() override;
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;
  Prefetch(Prefetch&&) = delete;
  Prefetch& operator=(Prefetch&&) = delete;

  // Throws the ReadError `in` threw, where the reading reaches it.
  std::size_t read(std::uint8_t* p, std::size_t n) override;

 private:
  static constexpr std::size_t kBlocks = 4;
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  struct Block {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;  // bytes held: a full block but for the last
    bool full = false;
  };

  explicit Prefetch(ByteSource& in);
  void work();

  ByteSource& in_;
  std::vector<Block> blocks_;
  std::mutex m_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool ended_ = false;   // the thread reached the end of `in`, or its failure
  std::string failure_;  // what `in` threw there, or ""
  bool failed_ = false;
  std::size_t filling_ = 0;  // the block the thread fills next
  std::size_t reading_ = 0;  // the block the run reads from
  std::size_t at_ = 0;       // where in it
  std::thread thread_;
};

}  // namespace kv1sndx

#endif
