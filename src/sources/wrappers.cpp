#include "wrappers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv1sndx {

namespace {

// Reads up to `n` bytes of `in` and drops them; returns how many it read.
std::uint64_t readpast(ByteSource& in, std::uint64_t n) {
  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(n, std::size_t{1} << 20)));
  std::uint64_t done = 0;
  while (done < n) {
    const std::size_t got = in.read(block.data(), std::min<std::uint64_t>(n - done, block.size()));
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

Sniffed::Sniffed(ByteSource& in) : in_(in) {
  fill(kLook);
  if (head_.size() == kLook && content().kind == Content::Kind::other) fill(kLongLook);
}

std::size_t Sniffed::read(std::uint8_t* p, std::size_t n) {
  if (at_ < head_.size()) {
    const std::size_t take = std::min(n, head_.size() - at_);
    std::memcpy(p, head_.data() + at_, take);
    at_ += take;
    return take;
  }
  return in_.read(p, n);
}

bool Sniffed::seek(std::uint64_t offset) {
  if (!in_.seek(offset)) return false;
  at_ = head_.size();  // the source itself is where it is asked to be
  return true;
}

void Sniffed::fill(std::size_t size) {
  const std::size_t from = head_.size();
  // No read past the end of a source whose length is known.
  const std::int64_t length = in_.length();
  if (length >= 0 && static_cast<std::uint64_t>(length) < size) {
    size = std::max(from, static_cast<std::size_t>(length));
  }
  head_.resize(size);
  std::size_t held = from;
  while (held < size) {
    const std::size_t n = in_.read(head_.data() + held, size - held);
    if (n == 0) break;
    held += n;
  }
  head_.resize(held);
}

Skipped::Skipped(ByteSource& in, std::uint64_t start) : in_(in), start_(start) {
  passover(in, start);
}

std::int64_t Skipped::length() {
  const std::int64_t all = in_.length();
  return all < 0 ? -1 : std::max<std::int64_t>(0, all - static_cast<std::int64_t>(start_));
}

void passover(ByteSource& in, std::uint64_t n) {
  if (n != 0 && !in.seek(n)) readpast(in, n);
}

void drain(ByteSource& in) { readpast(in, std::numeric_limits<std::uint64_t>::max()); }

}  // namespace kv1sndx
