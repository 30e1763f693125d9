/*
 * Unpacks gzip through zlib and picks the decoder for the other formats by their Compression
 * value. Gunzip pulls packed bytes from its source into buffer_ when zlib has used up the last
 * lot, and read() returns as soon as it has some output. A cut or unreadable stream throws, while
 * a failed trailer check is kept in damaged_ and ends the stream, so damaged() is settled only
 * once read() has given 0.
 */
#include "decompress.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "reasons.h"

namespace kv1sndx {

namespace {

constexpr std::size_t kBlock = std::size_t{256} << 10;

// gzip (RFC 1952) by zlib, member after member as gzip itself reads them;
// what follows the last member is not read.
class Gunzip : public Unpacked {
 public:
  explicit Gunzip(ByteSource& in) : in_(in), buffer_(kBlock) {
    // The added 16 makes zlib expect a gzip header and trailer, and check the trailer itself.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw SourceError(Reason(Why::outofmemory));
  }
  ~Gunzip() override { inflateEnd(&z_); }
  Gunzip(const Gunzip&) = delete;
  Gunzip& operator=(const Gunzip&) = delete;
  Gunzip(Gunzip&&) = delete;
  Gunzip& operator=(Gunzip&&) = delete;

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    z_.next_out = p;
    // zlib counts in a uInt, so a larger request is cut to 1 GiB and gets a short read.
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1U << 30));
    while (!ended_ && z_.next_out == p) {
      if (z_.avail_in == 0 && !fill()) throw SourceError(Reason(Why::cut));
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        // Another member may follow, as `cat a.gz b.gz` makes.
        if (z_.avail_in == 0) fill();
        if (z_.avail_in >= 2 && z_.next_in[0] == 0x1F && z_.next_in[1] == 0x8B) {
          // Leaves next_in and avail_in alone, so the next member starts at the two bytes just
          // looked at.
          inflateReset(&z_);
        } else {
          ended_ = true;
        }
      } else if (r == Z_DATA_ERROR && z_.msg != nullptr &&
                 (std::strcmp(z_.msg, "incorrect data check") == 0 ||
                  std::strcmp(z_.msg, "incorrect length check") == 0)) {
        // Bytes already handed on cannot be taken back, so this is noted and not thrown. Broken
        // data gives Z_DATA_ERROR too: only zlib's message tells the two apart.
        damaged_ = worded(Reason(Why::checksumdiffers));
        ended_ = true;
      } else if (r == Z_MEM_ERROR) {
        throw SourceError(Reason(Why::outofmemory));
      } else if (r != Z_OK && r != Z_BUF_ERROR) {
        throw SourceError(
            Reason(Why::unpackfails, "gzip", z_.msg != nullptr ? z_.msg : "zlib error"));
      }
    }
    return static_cast<std::size_t>(z_.next_out - p);
  }

 private:
  // More of the packed stream; false at its end.
  bool fill() {
    const std::size_t got = in_.read(buffer_.data(), buffer_.size());
    z_.next_in = buffer_.data();
    z_.avail_in = static_cast<uInt>(got);
    return got > 0;
  }

  // Not owned: it must outlive the decoder.
  ByteSource& in_;
  std::vector<std::uint8_t> buffer_;
  z_stream z_{};
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Unpacked> zstdunpacked(ByteSource& in);
std::unique_ptr<Unpacked> bzip2unpacked(ByteSource& in);
std::unique_ptr<Unpacked> xzunpacked(ByteSource& in);

std::unique_ptr<Unpacked> unpacked(ByteSource& in, Compression c) {
  switch (c) {
    case Compression::gzip:
      return std::make_unique<Gunzip>(in);
    case Compression::zstd:
      return zstdunpacked(in);
    case Compression::bzip2:
      return bzip2unpacked(in);
    case Compression::xz:
      return xzunpacked(in);
    case Compression::other:
      break;
  }
  return nullptr;
}

}  // namespace kv1sndx
