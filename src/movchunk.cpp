#include "movchunk.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

namespace kv1sndx {

MovHead parsemovhead(const std::uint8_t* head) {
  MovHead h;
  h.datalength = readle32(head + kDataLengthAt);
  h.dataoffset = readle16(head + kDataOffsetAt);
  return h;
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

MovieReader::MovieReader(ByteSource& src, std::size_t capacity) : src_(src), buf_(capacity) {
  assert(capacity > std::numeric_limits<std::uint16_t>::max());
}

void MovieReader::compact() {
  if (cur_ == 0) return;
  std::memmove(buf_.data(), buf_.data() + cur_, end_ - cur_);
  base_ += cur_;
  end_ -= cur_;
  cur_ = 0;
}

bool MovieReader::fill() {
  if (ended_) return false;
  if (end_ == buf_.size()) compact();
  const std::size_t got = src_.read(buf_.data() + end_, buf_.size() - end_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool MovieReader::scanmovie() {
  constexpr std::size_t kSig = sizeof kMovSignature;
  for (;;) {
    const auto* at = static_cast<const std::uint8_t*>(
        std::memchr(buf_.data() + cur_, kMovSignature[0], end_ - cur_));
    if (at == nullptr) {
      cur_ = end_;
      if (!fill()) return false;
      continue;
    }
    cur_ = static_cast<std::size_t>(at - buf_.data());
    if (end_ - cur_ < kSig) {
      compact();
      if (!fill()) {
        cur_ = end_;  // too few bytes left for a signature
        return false;
      }
      continue;
    }
    if (std::memcmp(at, kMovSignature, kSig) == 0) return true;
    ++cur_;
  }
}

std::size_t MovieReader::peek(std::size_t n, const std::uint8_t*& p) {
  assert(n <= buf_.size());
  if (end_ - cur_ < n) {
    compact();
    while (end_ < n && fill()) {
    }
  }
  p = buf_.data() + cur_;
  return std::min(n, end_ - cur_);
}

std::uint64_t MovieReader::copyto(ByteSink& to, std::uint64_t n) {
  std::uint64_t copied = 0;
  while (copied < n) {
    if (cur_ == end_) {
      base_ += end_;
      cur_ = end_ = 0;
      if (!fill()) break;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - copied, end_ - cur_));
    to.write(buf_.data() + cur_, take);
    cur_ += take;
    copied += take;
  }
  return copied;
}

}  // namespace kv1sndx
