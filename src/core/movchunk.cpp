/*
 * Decodes and judges the two header fields of a movie chunk, and searches bytes for its signature.
 * The sample count may be used only after movheadproblem() has passed what parsemovhead() read.
 * findsignature() calls through `finder`, set at start-up by what the processor offers and changed
 * by choosesearch(). The block searches test places in rising order and leave the tail to
 * findplain(), so each way returns the same first match.
 */
#include "movchunk.h"

#include <cstring>

#include "byteorder.h"
#include "streams.h"

#if defined(__x86_64__) || defined(__i386__)
// On x86 findwide() is compiled even where the build does not assume AVX2, by its target
// attribute; haswide() decides whether it may run.
#define KV1SNDX_X86 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv1sndx {

// `head` must hold kMovHeadSize bytes, as nothing here checks it.
MovHead parsemovhead(const std::uint8_t* head) {
  MovHead h;
  h.datalength = readle32(head + kDataLengthAt);
  h.dataoffset = readle16(head + kDataOffsetAt);
  return h;
}

HeadProblem movheadproblem(const MovHead& head) {
  // A length of 0 would make movsize() wrap to 4294967295. A length of 1 passes, as a sound of no
  // samples.
  if (head.datalength == 0 || head.datalength > kMaxDataLength) return HeadProblem::datalength;
  if (head.dataoffset < kMovHeadSize) return HeadProblem::dataoffset;
  return HeadProblem::none;
}

namespace {

constexpr std::size_t kSig = sizeof kMovSignature;

// A signature at `at` once its "M" and "I" are known to be there.
[[maybe_unused]] bool middlematches(const std::uint8_t* at) {
  return at[1] == kMovSignature[1] && at[2] == kMovSignature[2];
}

// From `i` on, a byte at a time with memchr's help.
const std::uint8_t* findplain(const std::uint8_t* p, std::size_t n, std::size_t i) {
  while (i + kSig <= n) {
    // Looks only at places where a whole signature fits: 7 of them for n = 10 and i = 0, so the
    // memcmp stays inside the buffer.
    const auto* at =
        static_cast<const std::uint8_t*>(std::memchr(p + i, kMovSignature[0], n - kSig + 1 - i));
    if (at == nullptr) return nullptr;
    if (std::memcmp(at, kMovSignature, kSig) == 0) return at;
    // Goes on one byte after the failed "M", so that "MMOVI" is found at 1.
    i = static_cast<std::size_t>(at - p) + 1;
  }
  return nullptr;
}

// In every block below, an "M" at a place and an "I" three bytes on make a
// candidate, rare enough that checking the "OV" between costs nothing.

const std::uint8_t* findportable(const std::uint8_t* p, std::size_t n) {
  if (n < kSig) return nullptr;
  std::size_t i = 0;
#ifdef __SSE2__
  constexpr std::size_t kLane = 16;
  const __m128i m = _mm_set1_epi8(static_cast<char>(kMovSignature[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(kMovSignature[3]));
  // A step tests 16 places but reads 19 bytes, as the second load starts three bytes on.
  for (; i + kLane + kSig - 1 <= n; i += kLane) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kSig - 1));
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, m), _mm_cmpeq_epi8(on, last))));
    while (hits != 0) {
      // The lowest bit is the earliest place; clearing it below moves on to the next candidate.
      const std::uint8_t* at = p + i + __builtin_ctz(hits);
      if (middlematches(at)) return at;
      hits &= hits - 1;
    }
  }
#endif
  return findplain(p, n, i);
}

#ifdef KV1SNDX_X86
// 64 places a step: two 32-byte halves, tested together so that a block
// without a candidate costs one branch.
__attribute__((target("avx2"))) const std::uint8_t* findwide(const std::uint8_t* p, std::size_t n) {
  if (n < kSig) return nullptr;
  constexpr std::size_t kStep = 64;
  const __m256i m = _mm256_set1_epi8(static_cast<char>(kMovSignature[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(kMovSignature[3]));
  std::size_t i = 0;
  for (; i + kStep + kSig - 1 <= n; i += kStep) {
    const auto* here = reinterpret_cast<const __m256i*>(p + i);
    const auto* on = reinterpret_cast<const __m256i*>(p + i + kSig - 1);  // three bytes on
    const __m256i lo = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(here), m),
                                        _mm256_cmpeq_epi8(_mm256_loadu_si256(on), last));
    const __m256i hi = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(here + 1), m),
                                        _mm256_cmpeq_epi8(_mm256_loadu_si256(on + 1), last));
    const __m256i any = _mm256_or_si256(lo, hi);
    if (_mm256_testz_si256(any, any) != 0) continue;
    // Bit k stands for place i + k. The mask is a signed int, so without the cast to 32 unsigned
    // bits a hit at place 31 would spread ones over the upper half.
    std::uint64_t hits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
    while (hits != 0) {
      const std::uint8_t* at = p + i + __builtin_ctzll(hits);
      if (middlematches(at)) return at;
      hits &= hits - 1;
    }
  }
  return findplain(p, n, i);
}

bool haswide() {
  // Needed before the query because `finder` is initialised before main().
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#else
const std::uint8_t* findwide(const std::uint8_t* p, std::size_t n) { return findportable(p, n); }
bool haswide() { return false; }
#endif

// Set by a call at start-up, so no other file's static initialiser may count on it. It is a plain
// pointer: do not change it while another thread searches.
Look finder = haswide() ? findwide : findportable;

}  // namespace

const std::uint8_t* findsignature(const std::uint8_t* p, std::size_t n) { return finder(p, n); }

// A request for the wide search falls back to the portable one without AVX2; currentsearch() tells
// which was taken.
void choosesearch(Search s) { finder = s == Search::wide && haswide() ? findwide : findportable; }

Search currentsearch() { return finder == findportable ? Search::portable : Search::wide; }

}  // namespace kv1sndx
