// How much damage the sectors' error correction codes repair: for each kind
// of damage, 1,000 mode 1 sectors of random data with their codes, that
// damage done to each at random, and the share the tool then repairs, the
// share it hands on as damaged, and the share repaired into other bytes
// than the sector held (which must be none).
//   sectorrepair [SECTORS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sectorcodes.h"

namespace {

using kv1sndx::kRawSector;
using kv1sndx::SectorCheck;
using kv1sndx::SectorMode;

constexpr std::size_t kFrom = 12;  // the codes cover the sector from its header on

struct Damage {
  std::string what;
  std::size_t bytes;
  bool burst;
};

}  // namespace

int main(int argc, char** argv) {
  const long sectors = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  std::mt19937_64 random(2352);
  const Damage kinds[] = {{"1 byte", 1, false},     {"2 bytes", 2, false},
                          {"4 bytes", 4, false},    {"8 bytes", 8, false},
                          {"16 bytes", 16, false},  {"32 bytes", 32, false},
                          {"burst of 20", 20, true}};
  std::printf("%-12s %9s %9s %9s\n", "changed", "repaired", "damaged", "wrong");
  for (const Damage& d : kinds) {
    long repaired = 0;
    long damaged = 0;
    long wrong = 0;
    for (long n = 0; n < sectors; ++n) {
      std::vector<std::uint8_t> whole(kRawSector);
      for (std::size_t i = 16; i < 16 + 2048; ++i) whole[i] = static_cast<std::uint8_t>(random());
      std::memset(whole.data() + 1, 0xFF, 10);
      whole[12] = 0x00;
      whole[13] = 0x02;
      whole[14] = 0x00;
      whole[15] = 1;
      kv1sndx::makecodes(whole.data(), SectorMode::mode1);
      std::vector<std::uint8_t> s = whole;
      // Distinct bytes changed (each to another value), among those the codes cover.
      std::vector<std::size_t> at;
      const std::size_t start = kFrom + random() % (kRawSector - kFrom - d.bytes + 1);
      while (at.size() < d.bytes) {
        const std::size_t i = d.burst ? start + at.size() : kFrom + random() % (kRawSector - kFrom);
        bool seen = false;
        for (const std::size_t j : at) seen |= j == i;
        if (!seen) at.push_back(i);
      }
      for (const std::size_t i : at) s[i] ^= static_cast<std::uint8_t>(1 + random() % 255);
      const SectorCheck c = kv1sndx::checksector(s.data(), SectorMode::mode1);
      // The data handed on: the header and the 2,048 bytes after it.
      const bool same = std::memcmp(s.data(), whole.data(), 16 + 2048) == 0;
      if (c == SectorCheck::damaged) {
        ++damaged;
      } else if (same) {
        ++repaired;
      } else {
        ++wrong;
      }
    }
    const auto share = [&](long k) {
      return 100.0 * static_cast<double>(k) / static_cast<double>(sectors);
    };
    std::printf("%-12s %8.1f%% %8.1f%% %8.1f%%\n", d.what.c_str(), share(repaired), share(damaged),
                share(wrong));
  }
  return 0;
}
