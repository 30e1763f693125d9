/*
 * Decodes and checks the fixed fields of a chunk header, and finds the signature that starts one.
 * The functions keep no state and work on memory the caller holds, so the caller answers for the
 * bounds. A header is parsed first and judged afterwards.
 */
#include "movchunk.h"

#include <cstring>

#include "byteorder.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv1sndx {

// `head` must have kMovHeadSize readable bytes: the last field takes up bytes 1028 and 1029.
MovHead parsemovhead(const std::uint8_t* head) {
  MovHead h;
  h.datalength = readle32(head + kDataLengthAt);
  h.dataoffset = readle16(head + kDataOffsetAt);
  return h;
}

HeadProblem movheadproblem(const MovHead& head) {
  // The upper limit itself passes: 2^31 leaves 2^31 - 1 samples, the largest signed 32-bit count.
  if (head.datalength == 0 || head.datalength > kMaxDataLength) return HeadProblem::datalength;
  if (head.dataoffset < kMovHeadSize) return HeadProblem::dataoffset;
  return HeadProblem::none;
}

const std::uint8_t* findsignature(const std::uint8_t* p, std::size_t n) {
  constexpr std::size_t kSig = sizeof kMovSignature;
  if (n < kSig) return nullptr;
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen places at a time: an "M" here and an "I" three bytes on make a
  // candidate, rare enough that checking the "OV" between costs nothing.
  constexpr std::size_t kLane = 16;
  const __m128i m = _mm_set1_epi8(static_cast<char>(kMovSignature[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(kMovSignature[3]));
  // Each round reads 19 bytes from `i`, as the second load starts three further on.
  for (; i + kLane + kSig - 1 <= n; i += kLane) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kSig - 1));
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, m), _mm_cmpeq_epi8(on, last))));
    while (hits != 0) {
      const std::uint8_t* at = p + i + __builtin_ctz(hits);
      if (at[1] == kMovSignature[1] && at[2] == kMovSignature[2]) return at;
      // Clears the lowest set bit, moving on to the next candidate.
      hits &= hits - 1;
    }
  }
#endif
  while (i + kSig <= n) {
    const auto* at =
        static_cast<const std::uint8_t*>(std::memchr(p + i, kMovSignature[0], n - kSig + 1 - i));
    if (at == nullptr) return nullptr;
    if (std::memcmp(at, kMovSignature, kSig) == 0) return at;
    i = static_cast<std::size_t>(at - p) + 1;
  }
  return nullptr;
}

}  // namespace kv1sndx
