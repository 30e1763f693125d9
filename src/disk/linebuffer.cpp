/*
 * Holds output in one fixed buffer and writes it to a descriptor, with begin_ and end_ marking the
 * bytes still owed. Normal calls move these marks with signals held, and `inuse` lets a signal
 * handler find the buffer through writeoutlines(). flush() stops early once a signal waits,
 * leaving the marks in place for that handler.
 */
#include "linebuffer.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

namespace {

std::atomic<LineBuffer*> inuse{nullptr};

}  // namespace

LineBuffer::LineBuffer(int fd, bool eachline)
    : fd_(fd), eachline_(eachline), buf_(new char[kCapacity]) {
  inuse = this;
}

LineBuffer::~LineBuffer() {
  // Flushed while `inuse` still points here, so a signal that cuts the flush short still finds the
  // lines left.
  flush();
  const SignalsHeld held;
  inuse = nullptr;
}

void LineBuffer::writeoutlines() {
  const LineBuffer* b = inuse.load();
  if (b == nullptr) return;
  const std::size_t begin = b->begin_.load();
  std::size_t end = b->end_.load();
  while (end > begin && b->buf_[end - 1] != '\n') --end;  // no half line
  for (std::size_t at = begin; at < end;) {
    const std::int64_t put = syswritesoon(b->fd_, nullptr, 0, b->buf_.get() + at, end - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    at += static_cast<std::size_t>(put);
  }
}

std::streamsize LineBuffer::xsputn(const char* s, std::streamsize count) {
  const auto n = static_cast<std::size_t>(count);
  if (n > kCapacity - end_.load() && !flush()) return 0;
  // A piece this large has always passed the flush above, so earlier bytes go out first.
  if (n > kCapacity) return writeall(s, n) ? count : 0;
  {
    const SignalsHeld held;
    std::memcpy(buf_.get() + end_.load(), s, n);
    // Moved only after the copy, so [begin_, end_) never covers bytes not yet there.
    end_ = end_.load() + n;
  }
  if (eachline_ && std::memchr(s, '\n', n) != nullptr && !flush()) return 0;
  return count;
}

// No put area is set, so single characters come here too.
LineBuffer::int_type LineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

int LineBuffer::sync() { return flush() ? 0 : -1; }

std::string LineBuffer::failure() const { return failed_ == 0 ? "" : sysreason(failed_); }

bool LineBuffer::flush() {
  const SignalsHeld held;
  bool ok = true;
  while (begin_.load() < end_.load()) {
    const std::size_t begin = begin_.load();
    sysstreamwrite(fd_);
    const std::int64_t put = syswritesome(fd_, nullptr, 0, buf_.get() + begin, end_.load() - begin);
    sysstreamwrite(-1);
    if (put > 0) {
      begin_ = begin + static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      // A signal that waits for the release ends the run, which then
      // writes out the rest itself.
    } else {
      ok = false;
      // A write of 0 bytes sets no errno, so ENOSPC is recorded instead.
      if (failed_ == 0) failed_ = put == 0 ? ENOSPC : errno;
      begin_ = end_.load();  // what cannot be written is given up
    }
    // With 100 bytes held and 40 written, begin_ stays at 40 and writeoutlines() starts there.
    if (syssignalwaiting()) return ok;
  }
  begin_ = 0;
  end_ = 0;
  return ok;
}

// Writes from the caller's memory and leaves begin_ and end_ alone.
bool LineBuffer::writeall(const char* p, std::size_t n) {
  const SignalsHeld held;
  while (n > 0) {
    sysstreamwrite(fd_);
    const std::int64_t put = syswritesome(fd_, nullptr, 0, p, n);
    sysstreamwrite(-1);
    if (put > 0) {
      p += put;
      n -= static_cast<std::size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      if (failed_ == 0) failed_ = put == 0 ? ENOSPC : errno;
      return false;
    }
    if (syssignalwaiting()) return true;
  }
  return true;
}

}  // namespace kv1sndx
