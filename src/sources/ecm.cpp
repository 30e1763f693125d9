#include "ecm.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kv1sndx {

namespace {

// The tables of the CD's codes: the EDC's CRC (polynomial 0x8001801B,
// bits reversed), and multiplication by x in GF(2^8) and its inverse.
struct Tables {
  std::array<std::uint32_t, 256> edc{};
  std::array<std::uint8_t, 256> f{};
  std::array<std::uint8_t, 256> b{};
  Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::uint32_t j = (i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0);
      f[i] = static_cast<std::uint8_t>(j);
      b[i ^ j] = static_cast<std::uint8_t>(i);
      std::uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) != 0 ? 0xD8018001 : 0);
      edc[i] = e;
    }
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

// One of the two Reed-Solomon product codes over the sector from its
// header on: `majors` code words of `minors` bytes each.
void ecc(const std::uint8_t* src, std::size_t majors, std::size_t minors, std::size_t majormult,
         std::size_t minorinc, std::uint8_t* dest) {
  const Tables& t = tables();
  const std::size_t size = majors * minors;
  for (std::size_t major = 0; major < majors; ++major) {
    std::size_t index = (major >> 1) * majormult + (major & 1);
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t minor = 0; minor < minors; ++minor) {
      const std::uint8_t x = src[index];
      index += minorinc;
      if (index >= size) index -= size;
      a ^= x;
      b ^= x;
      a = t.f[a];
    }
    a = t.b[t.f[a] ^ b];
    dest[major] = a;
    dest[major + majors] = a ^ b;
  }
}

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint8_t kSync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
constexpr std::size_t kHeader = 0x0C;    // the address, then the mode
constexpr std::size_t kMode2Out = 0x10;  // ECM's mode 2 sectors start after the header
constexpr std::size_t kMode2Size = kSector - kMode2Out;
constexpr std::size_t kMaxRecord = 0x80000000;  // ECM's own bound on a record's count

}  // namespace

std::uint32_t edcof(const std::uint8_t* p, std::size_t n, std::uint32_t edc) {
  const Tables& t = tables();
  for (std::size_t i = 0; i < n; ++i) edc = (edc >> 8) ^ t.edc[(edc ^ p[i]) & 0xFF];
  return edc;
}

void makecodes(std::uint8_t* s, int mode) {
  if (mode == 1) {
    put32(s + 0x810, edcof(s, 0x810));
    std::memset(s + 0x814, 0, 8);
  } else if (mode == 2) {
    put32(s + 0x818, edcof(s + 0x10, 0x808));
  } else {
    put32(s + 0x92C, edcof(s + 0x10, 0x91C));
    return;  // form 2 has no correction codes
  }
  // Mode 2 works the codes out as if the header were zeros.
  std::uint8_t header[4];
  std::memcpy(header, s + kHeader, 4);
  if (mode == 2) std::memset(s + kHeader, 0, 4);
  ecc(s + kHeader, 86, 24, 2, 86, s + 0x81C);   // P
  ecc(s + kHeader, 52, 43, 86, 88, s + 0x8C8);  // Q
  std::memcpy(s + kHeader, header, 4);
}

std::uint8_t EcmSource::byte() {
  if (inat_ == inheld_) {
    inheld_ = packed_.read(in_.data(), in_.size());
    inat_ = 0;
    if (inheld_ == 0) throw ReadError("the ECM file ends early: it may be an incomplete download");
  }
  return in_[inat_++];
}

void EcmSource::bytes(std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    if (inat_ == inheld_) {
      byte();
      --inat_;
    }
    const std::size_t take = std::min(n, inheld_ - inat_);
    std::memcpy(p, in_.data() + inat_, take);
    inat_ += take;
    p += take;
    n -= take;
  }
}

bool EcmSource::next() {
  out_.clear();
  outat_ = 0;
  if (left_ == 0) {
    // A record's type and count: two bits, then seven at a time while the
    // top bit says more follow.
    std::uint8_t c = byte();
    type_ = c & 3;
    std::uint64_t count = (c >> 2) & 0x1F;
    for (int bits = 5; (c & 0x80) != 0; bits += 7) {
      if (bits > 32) throw ReadError("it is no ECM file: a record's count is too long");
      c = byte();
      count |= std::uint64_t{c & 0x7Fu} << bits;
    }
    if (count == 0xFFFFFFFF) {
      std::uint8_t sum[4];
      bytes(sum, 4);
      const std::uint32_t want =
          sum[0] | sum[1] << 8 | sum[2] << 16 | static_cast<std::uint32_t>(sum[3]) << 24;
      damaged_ = want != edc_;
      return false;
    }
    if (count + 1 >= kMaxRecord) throw ReadError("it is no ECM file: a record is too long");
    left_ = count + 1;
  }
  if (type_ == 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in_.size()));
    out_.resize(n);
    bytes(out_.data(), n);
    left_ -= n;
  } else {
    std::uint8_t s[kSector] = {};
    std::memcpy(s, kSync, sizeof kSync);
    if (type_ == 1) {
      s[0x0F] = 1;
      bytes(s + kHeader, 3);
      bytes(s + 0x10, 0x800);
      makecodes(s, 1);
      out_.assign(s, s + kSector);
    } else {
      s[0x0F] = 2;
      bytes(s + 0x14, type_ == 2 ? 0x804 : 0x918);
      std::memcpy(s + 0x10, s + 0x14, 4);  // the subheader, written twice
      makecodes(s, type_);
      out_.assign(s + kMode2Out, s + kMode2Out + kMode2Size);
    }
    --left_;
  }
  edc_ = edcof(out_.data(), out_.size(), edc_);
  return true;
}

std::size_t EcmSource::read(std::uint8_t* p, std::size_t n) {
  while (outat_ == out_.size()) {
    if (ended_ || !next()) {
      ended_ = true;
      return 0;
    }
  }
  const std::size_t take = std::min(n, out_.size() - outat_);
  std::memcpy(p, out_.data() + outat_, take);
  outat_ += take;
  return take;
}

}  // namespace kv1sndx
