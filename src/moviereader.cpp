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
    : src_(src),
      cap_(capacity),
      bufs_{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kFront + capacity]),
            std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kFront + capacity])},
      buf_(bufs_[0].get()) {
  assert(capacity > 0);
  // The first read goes into the buffer not yet worked in, like every one after.
  src_.begin(bufs_[1].get() + kFront, cap_);
  pending_ = true;
  base_ = 0 - static_cast<std::uint64_t>(kFront);  // nothing held yet: end_ is input offset 0
}

MovieReader::~MovieReader() {
  if (!pending_) return;
  try {
    src_.collect();             // the buffer must not go while a read is writing into it
  } catch (const ReadError&) {  // nobody is left to tell
  }
}

bool MovieReader::fill() {
  if (ended_ || !pending_) return false;
  pending_ = false;
  const std::size_t got = src_.collect();  // throws ReadError where the input fails
  if (got == 0) {
    ended_ = true;
    return false;
  }
  const std::size_t left = end_ - cur_;
  assert(left <= kFront);  // every caller has used all but a peek's worth
  std::uint8_t* next = bufs_[1 - in_].get();
  std::memcpy(next + kFront - left, buf_ + cur_, left);
  base_ += end_ - kFront;  // the new bytes follow on from end_
  in_ = 1 - in_;
  buf_ = next;
  cur_ = kFront - left;
  end_ = kFront + got;
  src_.begin(bufs_[1 - in_].get() + kFront, cap_);
  pending_ = true;
  return true;
}

bool MovieReader::scanmovie() {
  constexpr std::size_t kTail = sizeof kMovSignature - 1;
  for (;;) {
    const std::uint8_t* at = findsignature(buf_ + cur_, end_ - cur_);
    if (at != nullptr) {
      cur_ = static_cast<std::size_t>(at - buf_);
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
  assert(n <= kFront);
  while (end_ - cur_ < n && fill()) {
  }
  p = buf_ + cur_;
  return std::min(n, end_ - cur_);
}

std::uint64_t MovieReader::copyto(ByteSink& to, std::uint64_t n) {
  std::uint64_t copied = 0;
  while (copied < n) {
    if (cur_ == end_ && !fill()) break;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - copied, end_ - cur_));
    to.write(buf_ + cur_, take);
    cur_ += take;
    copied += take;
  }
  return copied;
}

}  // namespace kv1sndx
