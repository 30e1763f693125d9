#include "moviereader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>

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
    : src_(src), cap_(capacity), buf_(nullptr) {
  assert(capacity > 0);
  for (std::size_t i = 0; i < kBuffers; ++i) {
    std::size_t room = kFront + capacity + kAlign;
    mem_[i].reset(new std::uint8_t[room]);
    void* at = mem_[i].get();
    bufs_[i] = static_cast<std::uint8_t*>(std::align(kAlign, kFront + capacity, at, room));
  }
  buf_ = bufs_[0];
  src_.lookwith(findsignature, sizeof kMovSignature);
  // The first reads go into the buffers not yet worked in, like every one after.
  for (std::size_t i = 1; i < kBuffers; ++i) src_.begin(bufs_[i] + kFront, cap_);
  handed_ = kBuffers - 1;
  base_ = 0 - static_cast<std::uint64_t>(kFront);  // nothing held yet: end_ is input offset 0
}

MovieReader::~MovieReader() {
  if (handed_ > 0) src_.settle();  // no buffer may go while a read is writing into it
}

bool MovieReader::fill() {
  if (ended_) return false;
  --handed_;
  const Block got = src_.collect();  // throws ReadError where the input fails
  if (got.size == 0) {
    ended_ = true;
    return false;
  }
  const std::size_t left = end_ - cur_;
  assert(left <= kFront);  // every caller has used all but a peek's worth
  std::uint8_t* const next = got.data - kFront;
  std::copy(buf_ + cur_, buf_ + end_, next + kFront - left);
  std::uint8_t* const done = buf_;
  base_ += end_ - kFront;  // the new bytes follow on from end_
  buf_ = next;
  cur_ = kFront - left;
  end_ = kFront + got.size;
  if (!got.looked) {
    found_ = kUnlooked;
  } else {
    found_ = got.found == nullptr ? end_ : static_cast<std::size_t>(got.found - buf_);
  }
  src_.begin(done + kFront, cap_);
  ++handed_;
  return true;
}

const std::uint8_t* MovieReader::search() const {
  if (found_ == kUnlooked || cur_ > found_) return findsignature(buf_ + cur_, end_ - cur_);
  // The block is looked through already: a signature may still start in
  // the bytes carried over in front of it.
  if (cur_ < kFront) {
    const std::size_t upto = std::min(end_, kFront + sizeof kMovSignature - 1);
    if (const std::uint8_t* at = findsignature(buf_ + cur_, upto - cur_)) return at;
  }
  return found_ < end_ ? buf_ + found_ : nullptr;
}

bool MovieReader::scanmovie() {
  constexpr std::size_t kTail = sizeof kMovSignature - 1;
  for (;;) {
    const std::uint8_t* at = search();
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
