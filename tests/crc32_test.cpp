// The page's CRC-32, against the plain one of a bit at a time: whole, a
// piece at a time, and two stretches joined from their own.
#include "crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
}

}  // namespace
