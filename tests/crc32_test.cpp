// The page's CRC-32, against the plain one of a bit at a time: whole, a
// piece at a time, and two stretches joined from their own.
#include "crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

std::uint32_t reference(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::size_t i = from; i < to; i++) {
    c ^= v[i];
    for (int k = 0; k < 8; k++) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, AsTheBitwiseOneWholeInPiecesAndJoined) {
  std::vector<std::uint8_t> bytes(100000);
  std::uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245U + 12345U;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  const kv1sndx::Crc32 crc;
  // Lengths around the 16-byte steps, a WAV header's 44, and a split
  // at every kind of place, the empty stretches too.
  for (const std::size_t n : {0U, 1U, 15U, 16U, 17U, 44U, 1000U, 100000U}) {
    EXPECT_EQ(crc.of(0, bytes.data(), n), reference(bytes, 0, n)) << n;
    for (const std::size_t cut : {std::size_t{0}, n / 3, n / 2 + 1, n}) {
      if (cut > n) continue;
      const std::uint32_t a = crc.of(0, bytes.data(), cut);
      EXPECT_EQ(crc.of(a, bytes.data() + cut, n - cut), reference(bytes, 0, n)) << n << "/" << cut;
      const std::uint32_t b = crc.of(0, bytes.data() + cut, n - cut);
      EXPECT_EQ(kv1sndx::Crc32::joined(a, b, n - cut), reference(bytes, 0, n)) << n << "/" << cut;
    }
  }
}

TEST(Crc32, JoinsAcrossAStretchOfMoreThanTwoGibibytes) {
  // As long as the longest recording a chunk can declare, near enough:
  // the join against the CRC-32 worked out over every byte.
  const kv1sndx::Crc32 crc;
  const std::vector<std::uint8_t> head = {'R', 'I', 'F', 'F'};
  const std::uint32_t a = crc.of(0, head.data(), head.size());
  const std::vector<std::uint8_t> block(1 << 20, 0x5A);
  const std::uint64_t n = (std::uint64_t{1} << 31) + 3;
  std::uint32_t whole = a;
  std::uint32_t alone = 0;
  for (std::uint64_t done = 0; done < n;) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), n - done));
    whole = crc.of(whole, block.data(), take);
    alone = crc.of(alone, block.data(), take);
    done += take;
  }
  EXPECT_EQ(kv1sndx::Crc32::joined(a, alone, n), whole);
  // As Python's zlib.crc32 gives it, over the same bytes, for "RIFF" and
  // 2 GiB + 3 bytes of 0x5A.
  EXPECT_EQ(whole, 0x8196894DU);
}

TEST(Crc32, TheAnswersOfAnotherImplementation) {
  // zlib's, through Python (zlib.crc32): the standard check value, and the
  // first bytes of the generator above at the lengths it tries.
  const kv1sndx::Crc32 crc;
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc.of(0, check, sizeof check), 0xCBF43926U);
  std::vector<std::uint8_t> bytes(100000);
  std::uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245U + 12345U;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  const std::pair<std::size_t, std::uint32_t> known[] = {
      {0, 0x0U},         {1, 0x5D677172U},  {15, 0xE69805EDU},   {16, 0x5C5A9871U},
      {17, 0xDC853D27U}, {44, 0xB8A6DF9EU}, {1000, 0xFCFD9F35U}, {100000, 0xB15298D5U},
  };
  for (const auto& [n, want] : known) {
    EXPECT_EQ(crc.of(0, bytes.data(), n), want) << n;
    // Joined from two halves as the page joins a header and its samples.
    const std::uint32_t a = crc.of(0, bytes.data(), n / 2);
    const std::uint32_t b = crc.of(0, bytes.data() + n / 2, n - n / 2);
    EXPECT_EQ(kv1sndx::Crc32::joined(a, b, n - n / 2), want) << n;
  }
}

}  // namespace
