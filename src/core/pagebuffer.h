// Memory that starts on a page boundary, for the buffers reads land in.
#ifndef KV1SNDX_PAGEBUFFER_H
#define KV1SNDX_PAGEBUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv1sndx {

// Every read lands on a page boundary, as the file's pages it comes from
// start on one: a copy whose destination stands 1 to 31 bytes further into
// its page than its source does takes some processors four times as long.
constexpr std::size_t kPageSize = 4096;

// `size` bytes of memory that start on a page boundary.
class PageBuffer {
 public:
  explicit PageBuffer(std::size_t size) {
    std::size_t room = size + kPageSize;
    mem_.reset(new std::uint8_t[room]);
    void* at = mem_.get();
    data_ = static_cast<std::uint8_t*>(std::align(kPageSize, size, at, room));
  }
  std::uint8_t* data() const { return data_; }

 private:
  std::unique_ptr<std::uint8_t[]> mem_;
  std::uint8_t* data_ = nullptr;
};

}  // namespace kv1sndx

#endif
