// The page's waveforms: each column the lowest and highest of its samples,
// however the samples come, and only the columns they reached.
#include "peaks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Column c of n holds samples [c * count / n, (c + 1) * count / n).
std::vector<std::uint8_t> reference(const std::vector<std::uint8_t>& samples, std::uint64_t count,
                                    std::size_t columns) {
  const std::uint64_t n = std::min<std::uint64_t>(columns, count);
  std::vector<std::uint8_t> out;
  for (std::uint64_t c = 0; c < n; c++) {
    const std::uint64_t from = c * count / n;
    const std::uint64_t to = std::min<std::uint64_t>((c + 1) * count / n, samples.size());
    if (from >= to) break;
    std::uint8_t lo = 255;
    std::uint8_t hi = 0;
    for (std::uint64_t i = from; i < to; i++) {
      lo = std::min(lo, samples[i]);
      hi = std::max(hi, samples[i]);
    }
    out.push_back(lo);
    out.push_back(hi);
  }
  return out;
}

TEST(Peaks, EachColumnHoldsTheLowestAndHighestOfItsSamples) {
  struct Case {
    std::uint64_t count;  // samples declared
    std::size_t have;     // samples that come
    std::size_t columns;
  };
  // Columns that do not divide the count, fewer samples than columns, one
  // of each, none, and a recording cut short inside a column and at its end.
  const Case cases[] = {{10, 10, 4},     {1000, 1000, 7},   {3, 3, 1024}, {1, 1, 1},
                        {0, 0, 1024},    {10, 6, 4},        {10, 5, 4},   {100000, 99999, 1024},
                        {5000, 0, 1024}, {4096, 4096, 1024}};
  for (const Case& k : cases) {
    std::vector<std::uint8_t> samples(k.have);
    std::uint32_t x = static_cast<std::uint32_t>(k.count * 31 + k.columns);
    for (auto& s : samples) {
      x = x * 1103515245U + 12345U;
      s = static_cast<std::uint8_t>(x >> 16);
    }
    const std::vector<std::uint8_t> want = reference(samples, k.count, k.columns);
    // All at once, a sample at a time, and in pieces of 3 and of 4097.
    for (const std::size_t piece :
         {k.have + 1, std::size_t{1}, std::size_t{3}, std::size_t{4097}}) {
      kv1sndx::Peaks peaks;
      peaks.start(k.count, k.columns);
      for (std::size_t at = 0; at < samples.size(); at += piece)
        peaks.add(samples.data() + at, std::min(piece, samples.size() - at));
      EXPECT_EQ(peaks.take(), want) << k.count << " samples, " << k.have << " come, " << k.columns
                                    << " columns, in pieces of " << piece;
    }
  }
}

}  // namespace
