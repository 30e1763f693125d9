#include "wavfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "movchunk.h"

namespace kv1sndx {
namespace {

TEST(ByteOrder, ReadsLowestByteFirst) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(readle32(bytes), 0x78563412U);
  EXPECT_EQ(readle16(bytes), 0x3412U);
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

TEST(WavHeader, HoldsEightBitMonoAt22050) {
  const std::vector<std::uint8_t> want = {
      'R',  'I',  'F', 'F', 0xA8, 0x03, 0x00, 0x00, 'W', 'A', 'V', 'E',  //
      'f',  'm',  't', ' ', 16,   0,    0,    0,    1,   0,   1,   0,    //
      0x22, 0x56, 0,   0,   0x22, 0x56, 0,    0,    1,   0,   8,   0,    //
      'd',  'a',  't', 'a', 0x84, 0x03, 0x00, 0x00};
  const WavHeader h = makeheader(900);
  EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()), want);
}

TEST(WavHeader, OnlyTheSizeFieldsFollowTheDataSize) {
  struct Case {
    std::uint32_t datasize;
    std::uint32_t riffsize;
  };
  const Case cases[] = {{0, 36}, {900, 936}, {0x7FFFFFFF, 0x80000023}, {0xFFFFFFDB, 0xFFFFFFFF}};
  const WavHeader ref = makeheader(1);
  for (const Case& c : cases) {
    const WavHeader h = makeheader(c.datasize);
    EXPECT_EQ(readle32(&h[kDataSizeAt]), c.datasize);
    EXPECT_EQ(readle32(&h[kRiffSizeAt]), c.riffsize);
    for (std::size_t i = 0; i < kWavHeadSize; ++i) {
      if (i / 4 == kDataSizeAt / 4 || i / 4 == kRiffSizeAt / 4) continue;
      EXPECT_EQ(h[i], ref[i]) << "byte " << i << " for data size " << c.datasize;
    }
  }
}

}  // namespace
}  // namespace kv1sndx
