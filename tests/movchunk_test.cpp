#include "movchunk.h"

#include <gtest/gtest.h>

#include "resbuilder.h"

namespace kv1sndx {
namespace {

using testkit::Bytes;

TEST(MovHead, FieldsComeFromTheirOffsets) {
  Bytes head = testkit::ramp(kMovHeadSize, 0x40);
  const MovHead h = parsemovhead(head.data());
  // ramp puts 0x40 + i at offset i, so offset 12 holds 4C 4D 4E 4F.
  EXPECT_EQ(h.datalength, 0x4F4E4D4CU);
  EXPECT_EQ(h.dataoffset,
            static_cast<std::uint16_t>(((0x40 + 1029) & 0xFF) << 8 | ((0x40 + 1028) & 0xFF)));
}

TEST(MovHead, SampleCountIsOneLessThanTheDataLength) {
  EXPECT_EQ((MovHead{1, 1030}).movsize(), 0U);
  EXPECT_EQ((MovHead{256, 1030}).movsize(), 255U);
  EXPECT_EQ((MovHead{901, 1030}).movsize(), 900U);
  EXPECT_EQ((MovHead{kMaxDataLength, 1030}).movsize(), 0x7FFFFFFFU);
}

TEST(MovHead, ImpossibleValuesAreNamed) {
  struct Case {
    std::uint32_t datalength;
    std::uint16_t dataoffset;
    const char* problem;
  };
  const Case cases[] = {
      {1, 1030, ""},
      {901, 65535, ""},
      {kMaxDataLength, 1030, ""},
      {0, 1030, "impossible data length 0"},
      {kMaxDataLength + 1, 1030, "impossible data length 2147483649"},
      {0xFFFFFFFF, 1030, "impossible data length 4294967295"},
      {901, 1029, "impossible data offset 1029"},
      {901, 0, "impossible data offset 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movheadproblem(MovHead{c.datalength, c.dataoffset}), c.problem)
        << c.datalength << ", " << c.dataoffset;
  }
}

}  // namespace
}  // namespace kv1sndx
