#include "bufferedwindow.h"

#include <cassert>
#include <cstring>

namespace kv1sndx {

BufferedWindow::BufferedWindow(ByteSource& src, std::size_t capacity)
    : src_(src),
      cap_(capacity),
      buf_(kMaxKeep + capacity),
      base_(0 - static_cast<std::uint64_t>(kMaxKeep)) {  // nothing held: end_ is offset 0
  assert(capacity > 0);
}

bool BufferedWindow::more() {
  if (ended_) return false;
  const std::size_t left = end_ - cur_;
  assert(left <= kMaxKeep);  // every caller has used all but a peek's worth
  // What is held goes in front of where the next block is read.
  std::memmove(buf_.data() + kMaxKeep - left, buf_.data() + cur_, left);
  base_ += end_ - kMaxKeep;
  cur_ = kMaxKeep - left;
  end_ = kMaxKeep;
  const std::size_t got = src_.read(buf_.data() + kMaxKeep, cap_);  // throws ReadError
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += got;
  return true;
}

}  // namespace kv1sndx
