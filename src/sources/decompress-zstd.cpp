// zstd (RFC 8878) by libzstd, frame after frame; each frame's checksum,
// where it carries one, checked by libzstd as the frame ends.
#include <zstd.h>
#include <zstd_errors.h>

#include <vector>

#include "decompress.h"
#include "reasons.h"

namespace kv1sndx {

namespace {

class Unzstd : public Unpacked {
 public:
  explicit Unzstd(ByteSource& in)
      : in_(in), buffer_(ZSTD_DStreamInSize()), z_(ZSTD_createDStream()) {
    if (z_ == nullptr) throw SourceError(Reason(Why::outofmemory));
    // No window larger than any disc: a frame that asks for more is refused.
    ZSTD_DCtx_setParameter(z_, ZSTD_d_windowLogMax, 30);
  }
  ~Unzstd() override { ZSTD_freeDStream(z_); }
  Unzstd(const Unzstd&) = delete;
  Unzstd& operator=(const Unzstd&) = delete;
  Unzstd(Unzstd&&) = delete;
  Unzstd& operator=(Unzstd&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    ZSTD_outBuffer out{p, n, 0};
    while (out.pos == 0 && !ended_) {
      if (in.pos == in.size) {
        in.size = in_.read(buffer_.data(), buffer_.size());
        in.pos = 0;
        if (in.size == 0) {
          // The end of the packed stream: where a frame is still open, it was cut.
          if (inframe_) throw SourceError(Reason(Why::cut));
          ended_ = true;
          break;
        }
      }
      in.src = buffer_.data();
      const std::size_t r = ZSTD_decompressStream(z_, &out, &in);
      if (ZSTD_isError(r) != 0) {
        if (ZSTD_getErrorCode(r) == ZSTD_error_checksum_wrong) {
          damaged_ = worded(Reason(Why::checksumdiffers));
          ended_ = true;
          break;
        }
        throw SourceError(Reason(Why::unpackfails, "zstd", ZSTD_getErrorName(r)));
      }
      inframe_ = r != 0;  // 0: a frame ended, and nothing of the next is held
    }
    return out.pos;
  }

 private:
  ByteSource& in_;
  std::vector<std::uint8_t> buffer_;
  ZSTD_inBuffer in{nullptr, 0, 0};
  ZSTD_DStream* z_;
  bool inframe_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Unpacked> zstdunpacked(ByteSource& in) { return std::make_unique<Unzstd>(in); }

}  // namespace kv1sndx
