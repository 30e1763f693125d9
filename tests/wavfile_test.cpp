/*
 * Pins down the 44 bytes makeheader() returns. One test compares a whole header byte for byte; the
 * other changes the data size and checks that the two size fields alone follow it.
 */
#include "wavfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "byteorder.h"

namespace kv1sndx {
namespace {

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
  // The RIFF size is the data size plus 36, so 0xFFFFFFDB is the largest data size whose sum still
  // fits 32 bits.
  const Case cases[] = {{0, 36}, {900, 936}, {0x7FFFFFFF, 0x80000023}, {0xFFFFFFDB, 0xFFFFFFFF}};
  const WavHeader ref = makeheader(1);
  for (const Case& c : cases) {
    const WavHeader h = makeheader(c.datasize);
    EXPECT_EQ(readle32(&h[kDataSizeAt]), c.datasize);
    EXPECT_EQ(readle32(&h[kRiffSizeAt]), c.riffsize);
    for (std::size_t i = 0; i < kWavHeadSize; ++i) {
      // Dividing by 4 picks out the whole four-byte field, as both size fields start at multiples
      // of 4.
      if (i / 4 == kDataSizeAt / 4 || i / 4 == kRiffSizeAt / 4) continue;
      EXPECT_EQ(h[i], ref[i]) << "byte " << i << " for data size " << c.datasize;
    }
  }
}

}  // namespace
}  // namespace kv1sndx
