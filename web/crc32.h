// The CRC-32 a zip file holds of each of its files, worked out a piece at a
// time, and the CRC-32 of two stretches one after the other from the CRC-32
// of each: a recording's samples are checked as they pass, before its
// header is known.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv1sndx {

class Crc32 {
 public:
  Crc32() {
    for (std::uint32_t n = 0; n < 256; n++) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
      t_[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; n++) {
      for (std::size_t k = 1; k < 16; k++)
        t_[k][n] = (t_[k - 1][n] >> 8) ^ t_[0][t_[k - 1][n] & 0xFF];
    }
  }

  // The CRC-32 of the bytes before and the `n` bytes at `p`, from the
  // CRC-32 `before` of the bytes before (0 for none), sixteen bytes a step.
  std::uint32_t of(std::uint32_t before, const std::uint8_t* p, std::size_t n) const {
    std::uint32_t c = ~before;
    for (; n >= 16; n -= 16, p += 16) {
      const std::uint32_t a = c ^ word(p);
      const std::uint32_t b = word(p + 4);
      const std::uint32_t d = word(p + 8);
      const std::uint32_t e = word(p + 12);
      c = t_[15][a & 0xFF] ^ t_[14][(a >> 8) & 0xFF] ^ t_[13][(a >> 16) & 0xFF] ^ t_[12][a >> 24] ^
          t_[11][b & 0xFF] ^ t_[10][(b >> 8) & 0xFF] ^ t_[9][(b >> 16) & 0xFF] ^ t_[8][b >> 24] ^
          t_[7][d & 0xFF] ^ t_[6][(d >> 8) & 0xFF] ^ t_[5][(d >> 16) & 0xFF] ^ t_[4][d >> 24] ^
          t_[3][e & 0xFF] ^ t_[2][(e >> 8) & 0xFF] ^ t_[1][(e >> 16) & 0xFF] ^ t_[0][e >> 24];
    }
    for (; n > 0; n--, p++) c = t_[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
  }

  // The CRC-32 of stretch A and then stretch B, from A's CRC-32, B's and
  // B's length: A's register is carried through B's length of zeros, which
  // is multiplying it by x to the power of B's bits, modulo the polynomial
  // (in GF(2), bits reflected as the CRC holds them), then B's is added.
  // The power is made of the powers x^(2^k), worked out once.
  static std::uint32_t joined(std::uint32_t a, std::uint32_t b, std::uint64_t blength) {
    if (blength == 0) return a;
    static const std::array<std::uint32_t, 64> powers = [] {
      std::array<std::uint32_t, 64> p{};
      p[0] = kX;  // x^1
      for (std::size_t k = 1; k < p.size(); k++) p[k] = multiplied(p[k - 1], p[k - 1]);
      return p;
    }();
    std::uint32_t power = kOne;  // x^(8 * blength), a bit of it at a time
    for (std::size_t k = 3; blength != 0 && k < powers.size(); blength >>= 1, k++) {
      if ((blength & 1) != 0) power = multiplied(powers[k], power);
    }
    return multiplied(power, a) ^ b;
  }

 private:
  static constexpr std::uint32_t kPolynomial = 0xEDB88320U;
  static constexpr std::uint32_t kOne = 0x80000000U;  // x^0, reflected
  static constexpr std::uint32_t kX = 0x40000000U;    // x^1

  // a(x) b(x) modulo the polynomial: b times each power of x in a, the
  // highest bit being x^0.
  static std::uint32_t multiplied(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = kOne; bit != 0 && a != 0; bit >>= 1) {
      if ((a & bit) != 0) {
        product ^= b;
        a ^= bit;
      }
      b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
  }
  static std::uint32_t word(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }

  std::uint32_t t_[16][256] = {};
};

}  // namespace kv1sndx
