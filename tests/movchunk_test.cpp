#include "movchunk.h"

#include <gtest/gtest.h>

#include "messages.h"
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
    const MovHead h{c.datalength, c.dataoffset};
    EXPECT_EQ(message::headproblem(movheadproblem(h), h), c.problem)
        << c.datalength << ", " << c.dataoffset;
  }
}

}  // namespace
}  // namespace kv1sndx

namespace kv1sndx {
namespace {

// Positions of the first whole "MOVI", the plain way.
const std::uint8_t* naivefind(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    if (p[i] == 'M' && p[i + 1] == 'O' && p[i + 2] == 'V' && p[i + 3] == 'I') return p + i;
  }
  return nullptr;
}

// Every search path, forced in turn; the one the processor picks is put back.
class FindSignature : public testing::TestWithParam<Search> {
 protected:
  void SetUp() override {
    choosesearch(GetParam());
    // A processor without AVX2 has no wide search to test: the portable
    // one would be tested twice, under the wide name.
    if (currentsearch() != GetParam()) GTEST_SKIP() << "this processor has no AVX2";
  }
  void TearDown() override { choosesearch(Search::wide); }
};

TEST_P(FindSignature, FindsTheFirstWholeSignatureAnywhere) {
  // Every place and every length around the 16- and 64-byte blocks the
  // search works in, with near misses ("MOVX", "XOVI", "MXVI", "MOXI") about.
  const std::string noise = "MOVXxOVIMXVIMOXIMMOVMOMOVVIIMOV";
  for (std::size_t len = 0; len <= 140; ++len) {
    for (std::size_t at = 0; at <= len; ++at) {
      std::string s;
      while (s.size() < len) s += noise;
      s.resize(len);
      if (at + 4 <= len) s.replace(at, 4, "MOVI");
      const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
      ASSERT_EQ(findsignature(p, s.size()), naivefind(p, s.size())) << "\"" << s << "\"";
    }
  }
}

TEST_P(FindSignature, AgreesWithAPlainSearchOnRandomBytes) {
  std::uint32_t state = 12345;
  const std::uint8_t alphabet[] = {'M', 'O', 'V', 'I', 'x'};
  for (int round = 0; round < 3000; ++round) {
    state = state * 1103515245U + 12345U;
    std::vector<std::uint8_t> b(state % 200);
    for (auto& byte : b) {
      state = state * 1103515245U + 12345U;
      byte = alphabet[(state >> 16) % 5];
    }
    ASSERT_EQ(findsignature(b.data(), b.size()), naivefind(b.data(), b.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FindSignature, testing::Values(Search::wide, Search::portable),
                         [](const testing::TestParamInfo<Search>& info) {
                           return info.param == Search::wide ? "wide" : "portable";
                         });

}  // namespace
}  // namespace kv1sndx
