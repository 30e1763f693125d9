// bzip2 by libbz2, stream after stream as bzip2 itself reads them; each
// block's CRC and the stream's checked by libbz2.
#include <bzlib.h>

#include <vector>

#include "decompress.h"
#include "reasons.h"

namespace kv1sndx {

namespace {

class Bunzip2 : public Unpacked {
 public:
  explicit Bunzip2(ByteSource& in) : in_(in), buffer_(std::size_t{256} << 10) { start(); }
  ~Bunzip2() override { BZ2_bzDecompressEnd(&z_); }
  Bunzip2(const Bunzip2&) = delete;
  Bunzip2& operator=(const Bunzip2&) = delete;
  Bunzip2(Bunzip2&&) = delete;
  Bunzip2& operator=(Bunzip2&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    z_.next_out = reinterpret_cast<char*>(p);
    z_.avail_out = static_cast<unsigned>(std::min<std::size_t>(n, 1U << 30));
    while (!ended_ && z_.next_out == reinterpret_cast<char*>(p)) {
      if (z_.avail_in == 0 && !fill()) {
        throw SourceError(Reason(Why::cut));
      }
      const int r = BZ2_bzDecompress(&z_);
      if (r == BZ_STREAM_END) {
        // Another stream may follow, as parallel compressors write them.
        if (z_.avail_in == 0) fill();
        if (z_.avail_in >= 3 && z_.next_in[0] == 'B' && z_.next_in[1] == 'Z' &&
            z_.next_in[2] == 'h') {
          char* next = z_.next_in;
          const unsigned left = z_.avail_in;
          BZ2_bzDecompressEnd(&z_);
          start();
          z_.next_in = next;
          z_.avail_in = left;
        } else {
          ended_ = true;
        }
      } else if (r == BZ_DATA_ERROR) {
        // A block's CRC, or the stream's, does not match what it unpacked to.
        throw SourceError(Reason(Why::checksumfails, "bzip2"));
      } else if (r == BZ_MEM_ERROR) {
        throw SourceError(Reason(Why::outofmemory));
      } else if (r != BZ_OK) {
        throw SourceError(Reason(Why::unpackfails, "bzip2"));
      }
    }
    return static_cast<std::size_t>(z_.next_out - reinterpret_cast<char*>(p));
  }

 private:
  void start() {
    z_ = bz_stream{};
    if (BZ2_bzDecompressInit(&z_, 0, 0) != BZ_OK) throw SourceError(Reason(Why::outofmemory));
  }
  bool fill() {
    const std::size_t got = in_.read(buffer_.data(), buffer_.size());
    z_.next_in = reinterpret_cast<char*>(buffer_.data());
    z_.avail_in = static_cast<unsigned>(got);
    return got > 0;
  }

  ByteSource& in_;
  std::vector<std::uint8_t> buffer_;
  bz_stream z_{};
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Unpacked> bzip2unpacked(ByteSource& in) { return std::make_unique<Bunzip2>(in); }

}  // namespace kv1sndx
