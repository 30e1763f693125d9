// The plain window over any byte source: one buffer, read into as the
// reader asks, a block at a time.
#ifndef KV1SNDX_BUFFEREDWINDOW_H
#define KV1SNDX_BUFFEREDWINDOW_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pagebuffer.h"
#include "streams.h"

namespace kv1sndx {

// The bytes kept in front of a block come before it in the same buffer.
static_assert(ByteWindow::kMaxKeep % kPageSize == 0, "reads must start on a page boundary");

class BufferedWindow : public ByteWindow {
 public:
  // Reads at most `capacity` bytes at a time from `src`.
  BufferedWindow(ByteSource& src, std::size_t capacity);

  std::size_t held(const std::uint8_t*& p) const override {
    p = buf_.data() + cur_;
    return end_ - cur_;
  }
  bool more() override;
  void consume(std::size_t n) override { cur_ += n; }
  std::uint64_t offset() const override { return base_ + cur_; }
  std::uint64_t readsofar() const override { return base_ + end_; }

 protected:
  // The block read last, at `from`.
  std::size_t newest(const std::uint8_t*& from) const {
    from = buf_.data() + kMaxKeep;
    return end_ - kMaxKeep;
  }

 private:
  ByteSource& src_;
  std::size_t cap_;
  PageBuffer buf_;  // kMaxKeep bytes kept, then each block read
  std::size_t cur_ = kMaxKeep;
  std::size_t end_ = kMaxKeep;
  std::uint64_t base_;  // the input offset of buf_[0], as if it were there
  bool ended_ = false;
};

}  // namespace kv1sndx

#endif
