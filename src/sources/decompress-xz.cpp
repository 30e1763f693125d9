// xz by liblzma, stream after stream (as xz itself reads them); each
// block's check and the index checked by liblzma.
#include <lzma.h>

#include <vector>

#include "decompress.h"
#include "reasons.h"

namespace kv1sndx {

namespace {

class Unxz : public Unpacked {
 public:
  explicit Unxz(ByteSource& in) : in_(in), buffer_(std::size_t{256} << 10) {
    // No more memory than a disc's image needs (xz -9 takes 64 MiB).
    constexpr std::uint64_t kMemory = std::uint64_t{256} << 20;
    if (lzma_stream_decoder(&z_, kMemory, LZMA_CONCATENATED) != LZMA_OK) {
      throw SourceError(Reason(Why::outofmemory));
    }
  }
  ~Unxz() override { lzma_end(&z_); }
  Unxz(const Unxz&) = delete;
  Unxz& operator=(const Unxz&) = delete;
  Unxz(Unxz&&) = delete;
  Unxz& operator=(Unxz&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    z_.next_out = p;
    z_.avail_out = n;
    while (!ended_ && z_.next_out == p) {
      lzma_action action = LZMA_RUN;
      if (z_.avail_in == 0 && !atend_) {
        const std::size_t got = in_.read(buffer_.data(), buffer_.size());
        z_.next_in = buffer_.data();
        z_.avail_in = got;
        atend_ = got == 0;
      }
      if (atend_) action = LZMA_FINISH;
      const lzma_ret r = lzma_code(&z_, action);
      if (r == LZMA_STREAM_END) {
        ended_ = true;
      } else if (r == LZMA_BUF_ERROR && atend_) {
        throw SourceError(Reason(Why::cut));
      } else if (r == LZMA_DATA_ERROR) {
        // A block's check (CRC-32, CRC-64 or SHA-256) or the index.
        throw SourceError(Reason(Why::checksumfails, "xz"));
      } else if (r == LZMA_MEM_ERROR || r == LZMA_MEMLIMIT_ERROR) {
        throw SourceError(Reason(Why::outofmemory));
      } else if (r != LZMA_OK) {
        throw SourceError(Reason(Why::unpackfails, "xz"));
      }
    }
    return static_cast<std::size_t>(z_.next_out - p);
  }

 private:
  ByteSource& in_;
  std::vector<std::uint8_t> buffer_;
  lzma_stream z_ = LZMA_STREAM_INIT;
  bool atend_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Unpacked> xzunpacked(ByteSource& in) { return std::make_unique<Unxz>(in); }

}  // namespace kv1sndx
