#include "movchunk.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv1sndx {

MovHead parsemovhead(const std::uint8_t* head) {
  MovHead h;
  h.datalength = readle32(head + kDataLengthAt);
  h.dataoffset = readle16(head + kDataOffsetAt);
  return h;
}

std::string readmovhead(MovieReader& reader, MovHead& head) {
  const std::uint8_t* bytes = nullptr;
  const std::size_t got = reader.peek(kMovHeadSize, bytes);
  if (got < kMovHeadSize) {
    return "end of file inside a chunk header (" + std::to_string(got) + " of " +
           std::to_string(kMovHeadSize) + " bytes); chunk not extracted";
  }
  head = parsemovhead(bytes);
  const std::string problem = movheadproblem(head);
  if (!problem.empty()) return "chunk passed by: " + problem;
  const std::size_t before = reader.peek(head.dataoffset, bytes);
  if (before < head.dataoffset) {
    return "end of file before a chunk's samples (" + std::to_string(before) + " of " +
           std::to_string(head.dataoffset) + " bytes up to them); chunk not extracted";
  }
  reader.advance(head.dataoffset);
  return {};
}

std::string movheadproblem(const MovHead& head) {
  if (head.datalength == 0 || head.datalength > kMaxDataLength) {
    return "impossible data length " + std::to_string(head.datalength);
  }
  if (head.dataoffset < kMovHeadSize) {
    return "impossible data offset " + std::to_string(head.dataoffset);
  }
  return {};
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
  for (; i + kLane + kSig - 1 <= n; i += kLane) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kSig - 1));
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, m), _mm_cmpeq_epi8(on, last))));
    while (hits != 0) {
      const std::uint8_t* at = p + i + __builtin_ctz(hits);
      if (at[1] == kMovSignature[1] && at[2] == kMovSignature[2]) return at;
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

MovieReader::MovieReader(ByteSource& src, std::size_t capacity)
    : src_(src), buf_(new std::uint8_t[capacity]), cap_(capacity) {
  assert(capacity > std::numeric_limits<std::uint16_t>::max());
}

void MovieReader::compact() {
  if (cur_ == 0) return;
  std::memmove(buf_.get(), buf_.get() + cur_, end_ - cur_);
  base_ += cur_;
  end_ -= cur_;
  cur_ = 0;
}

bool MovieReader::fill() {
  if (ended_) return false;
  if (end_ == cap_) compact();
  assert(end_ < cap_);  // every caller has consumed something first
  const std::size_t got = src_.read(buf_.get() + end_, std::min(readsize_, cap_ - end_));
  readsize_ = std::min(2 * readsize_, cap_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool MovieReader::scanmovie() {
  constexpr std::size_t kTail = sizeof kMovSignature - 1;
  for (;;) {
    const std::uint8_t* at = findsignature(buf_.get() + cur_, end_ - cur_);
    if (at != nullptr) {
      cur_ = static_cast<std::size_t>(at - buf_.get());
      return true;
    }
    // The last three bytes may begin a signature that the next read completes.
    if (end_ - cur_ > kTail) cur_ = end_ - kTail;
    if (!fill()) {
      cur_ = end_;
      return false;
    }
  }
}

std::size_t MovieReader::peek(std::size_t n, const std::uint8_t*& p) {
  assert(n <= cap_);
  if (end_ - cur_ < n) {
    compact();
    while (end_ < n && fill()) {
    }
  }
  p = buf_.get() + cur_;
  return std::min(n, end_ - cur_);
}

std::uint64_t MovieReader::copyto(ByteSink& to, std::uint64_t n) {
  std::uint64_t copied = 0;
  while (copied < n) {
    if (cur_ == end_) {
      base_ += end_;
      cur_ = end_ = 0;
      if (kernelcopy_ && n - copied >= kKernelCopyFrom) {
        const KernelCopy k = kernelcopy(src_, to, n - copied);
        copied += k.copied;
        base_ += k.copied;
        readsize_ = kFirstRead;
        kernelcopy_ = !k.refused;
        if (!k.refused) {
          ended_ = copied < n;
          break;
        }
      }
      if (!fill()) break;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - copied, end_ - cur_));
    to.write(buf_.get() + cur_, take);
    cur_ += take;
    copied += take;
  }
  return copied;
}

}  // namespace kv1sndx
