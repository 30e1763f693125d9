#include "filesink.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

FileSink::~FileSink() {
  const SignalsHeld held;
  clearartefact();
  if (artefact_.fd >= 0) sysclose(artefact_.fd);
}

// A header waits for the samples that follow it, so that a short sound
// costs one write call and no copy.
void FileSink::write(const std::uint8_t* p, std::size_t n) {
  if (n <= pending_.size() - pendinglen_) {
    std::memcpy(pending_.data() + pendinglen_, p, n);
    pendinglen_ += n;
    return;
  }
  const std::size_t waiting = pendinglen_;
  pendinglen_ = 0;
  writeall(pending_.data(), waiting, p, n);
}

void FileSink::patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) {
  flush();
  while (n > 0) {
    const std::int64_t put = syswriteat(artefact_.fd, p, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw WriteError(sysreason(errno));
    if (put == 0) throw WriteError(sysreason(ENOSPC));
    p += put;
    n -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
}

void FileSink::finish() {
  flush();
  // Complete once it is closed: until then a signal still removes it.
  const SignalsHeld held;
  const int fd = artefact_.fd;
  artefact_.fd = -1;
  if (sysclose(fd) != 0) throw WriteError(sysreason(errno));  // discard() removes it
  // Whole: it takes the place of the file that had its name.
  if (!artefact_.replaces.empty()) {
    if (sysrenamein(artefact_.folder, artefact_.leaf, artefact_.replaces) != 0) {
      throw WriteError(sysreason(errno));  // discard() removes it, the earlier file kept
    }
    artefact_.replaces.clear();
  }
  clearartefact();
}

Discarded FileSink::discard() noexcept {
  const SignalsHeld held;
  clearartefact();
  pendinglen_ = 0;
  Discarded d;
  d.created = artefact_.created;
  d.kept = !artefact_.replaces.empty();
  int& fd = artefact_.fd;
  if (d.created) {
    if (fd >= 0) sysclose(fd);
    fd = -1;
    if (sysunlinkin(artefact_.folder, artefact_.leaf.c_str()) != 0) d.failure = sysreason(errno);
    return d;
  }
  // The file was there before the run and is truncated already; it is
  // not ours to remove, but it must not pass for a whole sound either.
  if (fd < 0) fd = sysopenin(artefact_.folder, artefact_.leaf, OpenFor::rewriting);
  const bool emptied = fd >= 0 && systruncate(fd) == 0;
  const int err = errno;
  if (fd >= 0) sysclose(fd);
  fd = -1;
  if (!emptied) d.failure = sysreason(err);
  return d;
}

void FileSink::flush() {
  const std::size_t waiting = pendinglen_;
  pendinglen_ = 0;
  writeall(pending_.data(), waiting, nullptr, 0);
}

void FileSink::writeall(const std::uint8_t* a, std::size_t an, const std::uint8_t* b,
                        std::size_t bn) {
  while (an + bn > 0) {
    const std::int64_t put = syswritesome(artefact_.fd, a, an, b, bn);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw WriteError(sysreason(errno));
    }
    if (put == 0) throw WriteError(sysreason(ENOSPC));
    auto done = static_cast<std::size_t>(put);
    const std::size_t froma = done < an ? done : an;
    a += froma;
    an -= froma;
    done -= froma;
    b += done;
    bn -= done;
  }
}

}  // namespace kv1sndx
