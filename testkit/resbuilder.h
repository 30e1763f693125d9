// Builds resource-file images byte by byte: movie chunks with chosen header
// values and samples, and whatever bytes lie between them. Used by the
// tests, the fuzz seeds, the benchmark and the demo sample.
#ifndef KV1SNDX_RESBUILDER_H
#define KV1SNDX_RESBUILDER_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv1sndx::testkit {

using Bytes = std::vector<std::uint8_t>;

struct ChunkSpec {
  Bytes samples;
  // Defaults to samples.size() + 1, the value a real chunk carries.
  std::optional<std::uint32_t> datalength;
  std::uint16_t dataoffset = 1030;
  // Fills the header bytes the reader passes over.
  std::uint8_t filler = 0x2A;
};

class ResBuilder {
 public:
  ResBuilder& raw(std::string_view text) {
    image_.insert(image_.end(), text.begin(), text.end());
    return *this;
  }
  ResBuilder& raw(const Bytes& bytes) {
    image_.insert(image_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ResBuilder& fill(std::size_t n, std::uint8_t byte) {
    image_.insert(image_.end(), n, byte);
    return *this;
  }

  // A whole chunk: signature, header, the bytes up to the data offset, samples.
  // The offsets are written out here rather than taken from the tool, so a
  // wrong constant there cannot hide behind the same one here.
  ResBuilder& chunk(const ChunkSpec& c) {
    const std::size_t start = image_.size();
    raw("MOVI");
    fill(c.dataoffset > 4 ? c.dataoffset - 4 : 0, c.filler);
    image_.resize(std::max<std::size_t>(image_.size(), start + 1030), c.filler);
    const std::uint32_t length =
        c.datalength ? *c.datalength : static_cast<std::uint32_t>(c.samples.size() + 1);
    for (int i = 0; i < 4; ++i)
      image_[start + 12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    image_[start + 1028] = static_cast<std::uint8_t>(c.dataoffset);
    image_[start + 1029] = static_cast<std::uint8_t>(c.dataoffset >> 8);
    return raw(c.samples);
  }
  ResBuilder& chunk(const Bytes& samples) {
    ChunkSpec c;
    c.samples = samples;
    return chunk(c);
  }

  std::size_t size() const { return image_.size(); }
  const Bytes& image() const { return image_; }

 private:
  Bytes image_;
};

// `n` bytes counting up from `first`, so that every byte says where it sat.
inline Bytes ramp(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// `n` samples of an 8-bit unsigned sine tone at `hz`, 22050 samples a second.
inline Bytes tone(std::size_t n, double hz, double volume = 0.6) {
  constexpr double kTwoPi = 6.283185307179586;
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double s = std::sin(kTwoPi * hz * static_cast<double>(i) / 22050.0);
    b[i] = static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * volume * s));
  }
  return b;
}

}  // namespace kv1sndx::testkit

#endif
