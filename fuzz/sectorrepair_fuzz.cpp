// Fuzzes the repair of a sector by its codes: a sector of the input's data
// with its codes made, then damaged where the rest of the input says (two
// bytes of place, one of change, at a time). A repair must give back what
// the sector held; a sector found damaged must be left as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sectorcodes.h"

namespace {

void expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

constexpr std::size_t kData = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kv1sndx::kRawSector;
  using kv1sndx::SectorCheck;
  using kv1sndx::SectorMode;
  if (size < 1) return 0;
  const SectorMode mode = (data[0] & 1) != 0 ? SectorMode::mode1 : SectorMode::mode2form1;
  const std::size_t from = mode == SectorMode::mode1 ? 16 : 24;
  std::vector<std::uint8_t> whole(kRawSector, 0);
  std::memset(whole.data() + 1, 0xFF, 10);
  whole[13] = 0x02;
  whole[15] = mode == SectorMode::mode1 ? 1 : 2;
  const std::size_t n = std::min(size - 1, kData);
  std::memcpy(whole.data() + from, data + 1, n);
  kv1sndx::makecodes(whole.data(), mode);
  std::vector<std::uint8_t> s = whole;
  for (std::size_t at = 1 + n; at + 3 <= size; at += 3) {
    const std::size_t place =
        12 + (static_cast<std::size_t>(data[at]) << 8 | data[at + 1]) % (kRawSector - 12);
    s[place] ^= data[at + 2];
  }
  const std::vector<std::uint8_t> before = s;
  const SectorCheck c = kv1sndx::checksector(s.data(), mode);
  if (c == SectorCheck::damaged) {
    expect(s == before, "a damaged sector is left as it was");
  } else if (c != SectorCheck::nocodes) {
    expect(std::equal(s.begin() + from, s.begin() + from + kData, whole.begin() + from),
           "a sector checked or repaired holds its data");
  }
  return 0;
}
