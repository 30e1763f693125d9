// A sector's codes against a second implementation written here from the
// definitions of ECMA-130 (the EDC's polynomial as its two factors, the
// parity as the check matrices' equations over 16-bit words), and repairs
// that hold only where the sector is what it was.
#include "sectorcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace kv1sndx {
namespace {

using Sector = std::array<std::uint8_t, kRawSector>;

// The EDC: (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), the bits of each
// byte taken lowest first, as the standard's shift register takes them.
std::uint32_t referenceedc(const std::uint8_t* p, std::size_t n) {
  std::uint64_t poly = 0;
  for (const int a : {16, 15, 2, 0}) {
    for (const int b : {16, 2, 1, 0}) poly ^= std::uint64_t{1} << (a + b);
  }
  std::uint32_t reg = 0;  // bit i holds the coefficient of x^(31-i)
  std::uint32_t reversed = 0;
  for (int i = 0; i < 32; ++i) {
    if (((poly >> i) & 1) != 0) reversed |= 1U << (31 - i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool in = (((p[i] >> bit) ^ reg) & 1) != 0;
      reg >>= 1;
      if (in) reg ^= reversed;
    }
  }
  return reg;
}

// GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, bit by bit.
std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
  unsigned r = 0;
  unsigned x = a;
  for (int i = 0; i < 8; ++i) {
    if (((b >> i) & 1) != 0) r ^= x;
    x <<= 1;
    if ((x & 0x100) != 0) x ^= 0x11D;
  }
  return static_cast<std::uint8_t>(r);
}
std::uint8_t power(int n) {
  std::uint8_t r = 1;
  for (int i = 0; i < n; ++i) r = mul(r, 2);
  return r;
}

// Byte `plane` (0 the first, 1 the second) of 16-bit word `w` of the
// sector from its header on.
std::size_t wordbyte(std::size_t w, int plane) { return 2 * w + static_cast<std::size_t>(plane); }

// The two parity bytes that make the code word `v` (parity last) meet
// H = [1 1 ... 1; a^(N-1) ... a 1]: found by trying every first byte.
void solve(std::vector<std::uint8_t*> v) {
  const std::size_t n = v.size();
  std::uint8_t sum = 0;
  std::uint8_t weighted = 0;
  for (std::size_t k = 0; k + 2 < n; ++k) {
    sum ^= *v[k];
    weighted ^= mul(*v[k], power(static_cast<int>(n - 1 - k)));
  }
  for (unsigned p0 = 0; p0 < 256; ++p0) {
    const auto p1 = static_cast<std::uint8_t>(sum ^ p0);
    if ((weighted ^ mul(static_cast<std::uint8_t>(p0), 2) ^ p1) == 0) {
      *v[n - 2] = static_cast<std::uint8_t>(p0);
      *v[n - 1] = p1;
      return;
    }
  }
  FAIL() << "no parity";
}

// P: in each plane, 1,118 words as 26 rows of 43 columns, the column the
// code word (the last two rows its parity). Q: the 26 diagonals of 43
// words, word (44 m + 43 n) mod 1,118 its m-th, then two words of parity.
void referenceparity(std::uint8_t* from) {
  for (int plane = 0; plane < 2; ++plane) {
    for (std::size_t n = 0; n < 43; ++n) {
      std::vector<std::uint8_t*> v;
      for (std::size_t m = 0; m < 26; ++m) v.push_back(from + wordbyte(43 * m + n, plane));
      solve(v);
    }
  }
  for (int plane = 0; plane < 2; ++plane) {
    for (std::size_t n = 0; n < 26; ++n) {
      std::vector<std::uint8_t*> v;
      for (std::size_t m = 0; m < 43; ++m)
        v.push_back(from + wordbyte((44 * m + 43 * n) % 1118, plane));
      v.push_back(from + wordbyte(1118 + n, plane));
      v.push_back(from + wordbyte(1118 + 26 + n, plane));
      solve(v);
    }
  }
}

// A data sector at the disc's sector `lba` (00:02:00 is 150) in `mode`,
// its data made by `data(i)`, its codes left as zeros.
template <typename Data>
Sector sector(unsigned lba, SectorMode mode, Data data) {
  Sector s{};
  for (int i = 1; i < 11; ++i) s[static_cast<std::size_t>(i)] = 0xFF;
  const auto bcd = [](unsigned v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); };
  s[12] = bcd(lba / 4500);
  s[13] = bcd(lba / 75 % 60);
  s[14] = bcd(lba % 75);
  s[15] = mode == SectorMode::mode1 ? 1 : 2;
  const std::size_t from = mode == SectorMode::mode1 ? 16 : 24;
  for (std::size_t i = 0; i < 2048; ++i) s[from + i] = data(i);
  if (mode != SectorMode::mode1) s[18] = s[22] = 0x08;  // form 1, data
  return s;
}

// The sector with its codes as the reference works them out.
Sector referencecodes(Sector s, SectorMode mode) {
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::array<std::uint8_t, 4> header{};
  if (mode == SectorMode::mode1) {
    put(0x810, referenceedc(s.data(), 0x810));
  } else {
    put(0x818, referenceedc(s.data() + 16, 0x808));
    std::copy(s.begin() + 12, s.begin() + 16, header.begin());
    std::fill(s.begin() + 12, s.begin() + 16, 0);
  }
  referenceparity(s.data() + 12);
  if (mode != SectorMode::mode1) std::copy(header.begin(), header.end(), s.begin() + 12);
  return s;
}

// Whether `a` and `b` hold the same header and user data.
bool samedata(const Sector& a, const Sector& b, SectorMode mode) {
  const std::size_t end = (mode == SectorMode::mode1 ? 16 : 24) + 2048;
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(end), b.begin());
}

TEST(SectorCodes, AreThoseTheStandardDefines) {
  const auto zeros = [](std::size_t) { return std::uint8_t{0}; };
  const auto counting = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); };
  struct Case {
    const char* what;
    Sector s;
    SectorMode mode;
  } cases[] = {
      {"mode 1, zeros, 00:02:00", sector(150, SectorMode::mode1, zeros), SectorMode::mode1},
      {"mode 1, counting, 12:34:56", sector((12 * 60 + 34) * 75 + 56, SectorMode::mode1, counting),
       SectorMode::mode1},
      {"mode 2 form 1, counting, 00:02:16", sector(166, SectorMode::mode2form1, counting),
       SectorMode::mode2form1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sector made = c.s;
    makecodes(made.data(), c.mode);
    EXPECT_EQ(made, referencecodes(c.s, c.mode));
    EXPECT_EQ(checksector(made.data(), c.mode), SectorCheck::whole);
  }
  // The EDC of one known string, as the polynomial gives it.
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(edcof(text, sizeof text), referenceedc(text, sizeof text));
}

TEST(SectorCodes, RepairWhatTheCodesCanAndNothingElse) {
  const auto counting = [](std::size_t i) { return static_cast<std::uint8_t>(i * 13 + 1); };
  std::mt19937 random(35);
  for (const SectorMode mode : {SectorMode::mode1, SectorMode::mode2form1}) {
    Sector whole = sector(1000, mode, counting);
    makecodes(whole.data(), mode);
    struct Case {
      const char* what;
      std::vector<std::size_t> at;  // bytes changed
      SectorCheck want;
    } cases[] = {
        {"one byte of data", {500}, SectorCheck::repaired},
        {"the EDC itself", {mode == SectorMode::mode1 ? 0x810U : 0x818U}, SectorCheck::repaired},
        {"a parity byte alone: the data is whole", {0x900}, SectorCheck::whole},
        {"a burst of 20 bytes", {}, SectorCheck::repaired},
        {"two bytes of one P word and one Q word", {100, 186}, SectorCheck::repaired},
        {"a third of the sector", {}, SectorCheck::damaged},
    };
    for (std::size_t i = 0; i < 20; ++i) cases[3].at.push_back(1000 + i);
    for (std::size_t i = 16; i < kRawSector; i += 3) cases[5].at.push_back(i);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == SectorMode::mode1 ? ", mode 1" : ", mode 2"));
      Sector s = whole;
      for (const std::size_t at : c.at) s[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
      const Sector before = s;
      EXPECT_EQ(checksector(s.data(), mode), c.want);
      EXPECT_EQ(s, c.want == SectorCheck::damaged ? before
                   : c.want == SectorCheck::whole ? s
                                                  : whole);
      EXPECT_TRUE(samedata(s, whole, mode) == (c.want != SectorCheck::damaged));
    }
    // A mode 1 sector's header is part of its codes; a mode 2 sector's is
    // not: a wrong one stays.
    if (mode == SectorMode::mode1) {
      Sector s = whole;
      s[14] ^= 0x21;
      EXPECT_EQ(checksector(s.data(), mode), SectorCheck::repaired);
      EXPECT_EQ(s, whole);
    }
    if (mode == SectorMode::mode2form1) {
      Sector s = whole;
      s[13] ^= 0x11;
      s[700] ^= 0x55;
      EXPECT_EQ(checksector(s.data(), mode), SectorCheck::repaired);
      EXPECT_EQ(s[13], whole[13] ^ 0x11);
      EXPECT_EQ(s[700], whole[700]);
    }
    Sector none = sector(1000, mode, counting);
    EXPECT_EQ(checksector(none.data(), mode), SectorCheck::nocodes);
  }
}

// The inverse of `a` in the field, found by trying every byte.
std::uint8_t inverse(std::uint8_t a) {
  for (unsigned b = 1; b < 256; ++b) {
    if (mul(a, static_cast<std::uint8_t>(b)) == 1) return static_cast<std::uint8_t>(b);
  }
  return 0;
}

TEST(SectorCodes, WhatTheCodesCannotTellIsNotRepaired) {
  const auto counting = [](std::size_t i) { return static_cast<std::uint8_t>(i * 5 + 2); };
  Sector whole = sector(300, SectorMode::mode1, counting);
  makecodes(whole.data(), SectorMode::mode1);
  // Two errors in P word 0 (bytes 0 and 86 x 3 from the header on) whose
  // checks point at byte -1 of the word: x^26 = s1 / s0, past its first.
  {
    Sector s = whole;
    const std::uint8_t e1 = 0x3C;
    const std::size_t k1 = 0;
    const std::size_t k2 = 3;
    const std::uint8_t a26 = power(26);
    const std::uint8_t e2 = mul(mul(e1, static_cast<std::uint8_t>(a26 ^ power(25 - k1))),
                                inverse(static_cast<std::uint8_t>(power(25 - k2) ^ a26)));
    s[12 + 86 * k1] ^= e1;
    s[12 + 86 * k2] ^= e2;
    const Sector before = s;
    const SectorCheck c = checksector(s.data(), SectorMode::mode1);
    if (c == SectorCheck::damaged) {
      EXPECT_EQ(s, before);
    } else {
      EXPECT_TRUE(samedata(s, whole, SectorMode::mode1));
    }
  }
  // Data changed and both parities made again over it, but not the EDC:
  // every code word holds, and the EDC does not. Damaged, not repaired.
  {
    Sector s = whole;
    s[100] ^= 0x77;
    referenceparity(s.data() + 12);
    const Sector before = s;
    EXPECT_EQ(checksector(s.data(), SectorMode::mode1), SectorCheck::damaged);
    EXPECT_EQ(s, before);
  }
}

TEST(SectorCodes, NoRandomDamageIsRepairedWrongly) {
  std::mt19937 random(1);
  for (int round = 0; round < 300; ++round) {
    const SectorMode mode = round % 2 == 0 ? SectorMode::mode1 : SectorMode::mode2form1;
    Sector whole =
        sector(200, mode, [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
    makecodes(whole.data(), mode);
    Sector s = whole;
    const int changed = 1 + round % 40;
    for (int i = 0; i < changed; ++i)
      s[16 + random() % (kRawSector - 16)] ^= static_cast<std::uint8_t>(1 + random() % 255);
    const Sector before = s;
    const SectorCheck c = checksector(s.data(), mode);
    if (c == SectorCheck::damaged) {
      EXPECT_EQ(s, before);
    } else {
      EXPECT_TRUE(samedata(s, whole, mode)) << changed << " bytes changed";
    }
  }
}

}  // namespace
}  // namespace kv1sndx
