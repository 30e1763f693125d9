#include "sectorcodes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byteorder.h"

namespace kv1sndx {

namespace {

// Where the parts of a raw sector lie (ECMA-130, sections 14.3 to 14.5).
constexpr std::size_t kHeader = 0x0C;       // the address, then the mode
constexpr std::size_t kMode1Edc = 0x810;    // after sync, header and 2,048 bytes of data
constexpr std::size_t kMode1Zeros = 0x814;  // 8 bytes, zeros
constexpr std::size_t kMode2Data = 0x10;    // mode 2's EDC starts at the subheader
constexpr std::size_t kForm1Edc = 0x818;    // after the subheader twice and 2,048 bytes
constexpr std::size_t kForm2Edc = 0x92C;    // after the subheader twice and 2,324 bytes
constexpr std::size_t kParityP = 0x81C;     // 2 x 86 bytes
constexpr std::size_t kParityQ = 0x8C8;     // 2 x 52 bytes

// The product code over the sector from its header on, seen as 1,170
// 16-bit words whose two bytes make two planes: the P code words are the
// 43 x 24 matrix's 86 columns (24 bytes and 2 parity, at a stride of 86
// bytes); the Q code words its 52 diagonals (43 bytes at a stride of 88,
// wrapping around the 2,236 bytes that P covers, and 2 parity).
constexpr std::size_t kPWords = 86;
constexpr std::size_t kPBytes = 24;
constexpr std::size_t kQWords = 52;
constexpr std::size_t kQBytes = 43;
constexpr std::size_t kQStride = 88;
constexpr std::size_t kCovered = kPWords * (kPBytes + 2);  // 2,236: header to Q parity
static_assert(kHeader + kCovered == kParityQ, "Q parity follows what P covers");

// GF(2^8) with the CD's field polynomial x^8 + x^4 + x^3 + x^2 + 1; the
// EDC's CRC, polynomial x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1
// (0x8001801B), taken bit-reversed (0xD8018001), sixteen tables for
// sixteen bytes at a time.
struct Tables {
  std::array<std::uint8_t, 256> exp{};
  std::array<int, 256> log{};
  std::array<std::array<std::uint32_t, 256>, 16> edc{};
  Tables() {
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x);
      log[x] = i;
      x <<= 1;
      if ((x & 0x100) != 0) x ^= 0x11D;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) != 0 ? 0xD8018001 : 0);
      edc[0][i] = e;
    }
    for (std::size_t t = 1; t < 16; ++t) {
      for (std::size_t i = 0; i < 256; ++i) {
        edc[t][i] = (edc[t - 1][i] >> 8) ^ edc[0][edc[t - 1][i] & 0xFF];
      }
    }
  }
  std::uint8_t times(std::uint8_t a, int power) const {
    return a == 0 ? 0 : exp[static_cast<std::size_t>((log[a] + power) % 255)];
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

// Where byte `k` of P code word `word` and of Q code word `word` lie,
// from the header on.
std::size_t pbyte(std::size_t word, std::size_t k) { return word + kPWords * k; }
std::size_t qbyte(std::size_t word, std::size_t k) {
  if (k >= kQBytes) return kCovered + word + (k - kQBytes) * kQWords;
  return ((word >> 1) * kPWords + (word & 1) + kQStride * k) % kCovered;
}

// The two parity bytes of a code word of `n` bytes, `at(k)` its k-th:
// chosen so that the word and its parity, c[0] ... c[n+1], meet both
// checks, sum c[k] = 0 and sum c[k] x^(n+1-k) = 0.
template <typename At>
void parity(std::size_t n, At at, std::uint8_t& p0, std::uint8_t& p1) {
  const Tables& t = tables();
  std::uint8_t sum = 0;
  std::uint8_t weighted = 0;  // sum c[k] x^(n-k)
  for (std::size_t k = 0; k < n; ++k) {
    sum ^= at(k);
    weighted = t.times(static_cast<std::uint8_t>(weighted ^ at(k)), 1);
  }
  // Both checks: p0 + p1 = sum, and x p0 + p1 = x weighted.
  p0 = t.times(static_cast<std::uint8_t>(t.times(weighted, 1) ^ sum), 255 - t.log[3]);
  p1 = static_cast<std::uint8_t>(p0 ^ sum);
}

// Corrects at most one wrong byte of a code word of `size` bytes (parity
// included), `at(k)` its k-th, by its two checks: false where they show
// more damage than one byte.
template <typename At>
bool correct(std::size_t size, At at) {
  const Tables& t = tables();
  std::uint8_t s0 = 0;
  std::uint8_t s1 = 0;
  for (std::size_t k = 0; k < size; ++k) {
    s0 ^= at(k);
    s1 = static_cast<std::uint8_t>(t.times(s1, 1) ^ at(k));
  }
  if (s0 == 0 && s1 == 0) return true;
  if (s0 == 0 || s1 == 0) return false;
  // One error e at byte j: s0 = e, s1 = e x^(size-1-j).
  const int power = (t.log[s1] - t.log[s0] + 255) % 255;
  if (static_cast<std::size_t>(power) >= size) return false;
  at(size - 1 - static_cast<std::size_t>(power)) ^= s0;
  return true;
}

void makeparity(std::uint8_t* from) {
  for (std::size_t w = 0; w < kPWords; ++w) {
    parity(
        kPBytes, [&](std::size_t k) -> std::uint8_t& { return from[pbyte(w, k)]; },
        from[pbyte(w, kPBytes)], from[pbyte(w, kPBytes + 1)]);
  }
  for (std::size_t w = 0; w < kQWords; ++w) {
    parity(
        kQBytes, [&](std::size_t k) -> std::uint8_t& { return from[qbyte(w, k)]; },
        from[qbyte(w, kQBytes)], from[qbyte(w, kQBytes + 1)]);
  }
}

// One pass of the P words, or of the Q words, over `from`: whether each
// word now holds.
bool correctp(std::uint8_t* from) {
  bool all = true;
  for (std::size_t w = 0; w < kPWords; ++w) {
    all &= correct(kPBytes + 2, [&](std::size_t k) -> std::uint8_t& { return from[pbyte(w, k)]; });
  }
  return all;
}
bool correctq(std::uint8_t* from) {
  bool all = true;
  for (std::size_t w = 0; w < kQWords; ++w) {
    all &= correct(kQBytes + 2, [&](std::size_t k) -> std::uint8_t& { return from[qbyte(w, k)]; });
  }
  return all;
}

bool edcmatches(const std::uint8_t* s, SectorMode mode) {
  if (mode == SectorMode::mode1) return edcof(s, kMode1Edc) == readle32(s + kMode1Edc);
  return edcof(s + kMode2Data, kForm1Edc - kMode2Data) == readle32(s + kForm1Edc);
}

bool zeros(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Runs `f` on the sector as its parity covers it: for mode 2, with its
// header as zeros.
template <typename F>
bool covered(std::uint8_t* s, SectorMode mode, F f) {
  std::uint8_t header[4];
  std::memcpy(header, s + kHeader, sizeof header);
  if (mode != SectorMode::mode1) std::memset(s + kHeader, 0, sizeof header);
  const bool result = f(s + kHeader);
  if (mode != SectorMode::mode1) std::memcpy(s + kHeader, header, sizeof header);
  return result;
}

}  // namespace

std::uint32_t edcof(const std::uint8_t* p, std::size_t n, std::uint32_t edc) {
  const auto& t = tables().edc;
  for (; n >= 16; n -= 16, p += 16) {
    edc ^= readle32(p);
    edc = t[15][edc & 0xFF] ^ t[14][(edc >> 8) & 0xFF] ^ t[13][(edc >> 16) & 0xFF] ^
          t[12][edc >> 24] ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^
          t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^
          t[0][p[15]];
  }
  for (; n > 0; --n, ++p) edc = (edc >> 8) ^ t[0][(edc ^ *p) & 0xFF];
  return edc;
}

void makecodes(std::uint8_t* s, SectorMode mode) {
  switch (mode) {
    case SectorMode::mode1:
      writele32(s + kMode1Edc, edcof(s, kMode1Edc));
      std::memset(s + kMode1Zeros, 0, kParityP - kMode1Zeros);
      break;
    case SectorMode::mode2form1:
      writele32(s + kForm1Edc, edcof(s + kMode2Data, kForm1Edc - kMode2Data));
      break;
    case SectorMode::mode2form2:
      writele32(s + kForm2Edc, edcof(s + kMode2Data, kForm2Edc - kMode2Data));
      return;  // form 2 has no correction codes
  }
  covered(s, mode, [](std::uint8_t* from) {
    makeparity(from);
    return true;
  });
}

SectorCheck checksector(std::uint8_t* s, SectorMode mode) {
  const std::size_t edc = mode == SectorMode::mode1 ? kMode1Edc : kForm1Edc;
  if (zeros(s + edc, 4) && zeros(s + kParityP, kRawSector - kParityP)) return SectorCheck::nocodes;
  if (edcmatches(s, mode)) return SectorCheck::whole;

  // Corrected on a copy, kept only where it holds.
  std::uint8_t copy[kRawSector];
  std::memcpy(copy, s, sizeof copy);
  constexpr int kRounds = 4;  // each pass can free the other's words of their second error
  const bool held = covered(copy, mode, [](std::uint8_t* from) {
    for (int round = 0; round < kRounds; ++round) {
      const bool p = correctp(from);
      if (correctq(from) && p && correctp(from)) return true;
    }
    return false;
  });
  if (!held || !edcmatches(copy, mode)) return SectorCheck::damaged;
  std::memcpy(s, copy, sizeof copy);
  return SectorCheck::repaired;
}

}  // namespace kv1sndx
