#include "moviereader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>

#include "bufferedwindow.h"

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

namespace {

// No larger a block than the whole of a source whose length is known: a
// small file needs no large buffer (nor a thread to fill it).
std::size_t blockfor(ByteSource& src, std::size_t capacity) {
  const std::int64_t length = src.length();
  if (length < 0 || static_cast<std::uint64_t>(length) >= capacity) return capacity;
  return static_cast<std::size_t>(length) + 1;
}

}  // namespace

MovieReader::MovieReader(ByteSource& src, std::size_t capacity)
    : win_(src.window(blockfor(src, capacity), findsignature, sizeof kMovSignature)) {
  if (!win_) win_ = std::make_unique<BufferedWindow>(src, blockfor(src, capacity));
}

const std::uint8_t* MovieReader::search() const {
  const std::uint8_t* p = nullptr;
  const std::size_t n = win_->held(p);
  const ByteWindow::Looked l = win_->looked();
  const std::uint8_t* end = p + n;
  if (!l.looked || p > (l.found != nullptr ? l.found : end)) return findsignature(p, n);
  // The block is looked through already: a signature may still start in
  // the bytes kept in front of it.
  if (p < l.from) {
    const std::uint8_t* upto = std::min(end, l.from + sizeof kMovSignature - 1);
    if (const std::uint8_t* at = findsignature(p, static_cast<std::size_t>(upto - p))) return at;
  }
  return l.found;
}

bool MovieReader::scanmovie() {
  constexpr std::size_t kTail = sizeof kMovSignature - 1;
  for (;;) {
    const std::uint8_t* p = nullptr;
    const std::size_t n = win_->held(p);
    if (const std::uint8_t* at = search()) {
      win_->consume(static_cast<std::size_t>(at - p));
      return true;
    }
    // The last three bytes may begin a signature that the next read completes.
    if (n > kTail) win_->consume(n - kTail);
    if (!win_->more()) {
      win_->consume(win_->held(p));
      return false;
    }
  }
}

std::size_t MovieReader::peek(std::size_t n, const std::uint8_t*& p) {
  assert(n <= ByteWindow::kMaxKeep);
  while (win_->held(p) < n && win_->more()) {
  }
  return std::min(n, win_->held(p));
}

std::uint64_t MovieReader::copyto(ByteSink& to, std::uint64_t n) {
  std::uint64_t copied = 0;
  while (copied < n) {
    const std::uint8_t* p = nullptr;
    if (win_->held(p) == 0 && !win_->more()) break;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - copied, win_->held(p)));
    to.write(p, take);
    win_->consume(take);
    copied += take;
  }
  return copied;
}

}  // namespace kv1sndx
