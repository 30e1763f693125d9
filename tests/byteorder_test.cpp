/*
 * Checks that the 16- and 32-bit little-endian readers and writers put the low byte first.
 */
#include "byteorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv1sndx {
namespace {

TEST(ByteOrder, ReadsLowestByteFirst) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(readle32(bytes), 0x78563412U);
  EXPECT_EQ(readle16(bytes), 0x3412U);
  // With the top bit of each byte set, a read that sign-extends its bytes would give another
  // number.
  const std::uint8_t high[] = {0xFF, 0xFE, 0xFD, 0xFC};
  EXPECT_EQ(readle32(high), 0xFCFDFEFFU);
  EXPECT_EQ(readle16(high), 0xFEFFU);
}

TEST(ByteOrder, WritesLowestByteFirst) {
  std::uint8_t out[6] = {};
  writele32(out, 0x78563412U);
  writele16(out + 4, 0xBEEF);
  const std::vector<std::uint8_t> want = {0x12, 0x34, 0x56, 0x78, 0xEF, 0xBE};
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), want);
}

}  // namespace
}  // namespace kv1sndx
