#include "moviereader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

namespace kv1sndx {

HeadRead readmovhead(MovieReader& reader) {
  HeadRead r;
  const std::uint8_t* bytes = nullptr;
  r.have = reader.peek(kMovHeadSize, bytes);
  if (r.have < kMovHeadSize) {
    r.result = HeadRead::Result::cutheader;
    r.need = kMovHeadSize;
    return r;
  }
  r.head = parsemovhead(bytes);
  r.problem = movheadproblem(r.head);
  if (r.problem != HeadProblem::none) {
    r.result = HeadRead::Result::impossible;
    return r;
  }
  r.have = reader.peek(r.head.dataoffset, bytes);
  if (r.have < r.head.dataoffset) {
    r.result = HeadRead::Result::cutbefore;
    r.need = r.head.dataoffset;
    return r;
  }
  reader.advance(r.head.dataoffset);
  return r;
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
  const std::size_t got = src_.read(buf_.get() + end_, cap_ - end_);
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
