#include "readahead.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

std::unique_ptr<ReadAhead> ReadAhead::start(int fd, std::uint64_t at, const Settings& settings) {
  std::unique_ptr<ReadAhead> r(new ReadAhead(fd, at, settings));
  // The thread inherits a mask that keeps the run's signals away from it:
  // their handler must interrupt the run itself.
  if (!sysstartthread(r->thread_, [p = r.get()] { p->work(); })) return nullptr;
  // The first blocks go into the buffers not worked in, like every one after.
  for (std::size_t i = 1; i < kBuffers; ++i) r->handover(r->bufs_[i].data());
  return r;
}

ReadAhead::ReadAhead(int fd, std::uint64_t at, const Settings& settings)
    : fd_(fd),
      settings_(settings),
      base_(at - kMaxKeep),  // nothing held yet: end_ is input offset `at`
      next_(at),
      reached_(at) {
  assert(settings.capacity > 0);
  bufs_.reserve(kBuffers);
  for (std::size_t i = 0; i < kBuffers; ++i) bufs_.emplace_back(kMaxKeep + settings.capacity);
  cur_ = bufs_[0].data();
}

ReadAhead::~ReadAhead() {
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();  // no buffer may go while the thread reads into it
  }
  // A file handed to the tool (standard input) is left where the reading
  // ended, as if it had been read in order.
  if (settings_.leave) sysseek(fd_, reached_);
}

void ReadAhead::handover(std::uint8_t* buffer) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    assert(count_ < slots_.size());
    Slot& s = slots_[(first_ + count_) % slots_.size()];
    s = Slot();
    s.p = buffer + kMaxKeep;
    s.at = next_;
    next_ += settings_.capacity;
    ++count_;
  }
  changed_.notify_all();
}

bool ReadAhead::more() {
  if (ended_) return false;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    Slot& oldest = slots_[first_];
    if (oldest.state == State::read) break;
    Slot* const s = oldest.state == State::waiting ? &oldest : waiting();
    if (s == nullptr) {
      changed_.wait(hold);
      continue;
    }
    // The oldest is read here and now, or else a later one while the
    // thread reads the oldest.
    s->state = State::reading;
    hold.unlock();
    fetch(*s, s != &oldest);
    hold.lock();
    s->state = State::read;
  }
  const Slot s = slots_[first_];
  first_ = (first_ + 1) % slots_.size();
  --count_;
  hold.unlock();
  // The blocks after a short one may hold bytes from past a gap: the input
  // ends there.
  if (over_) {
    ended_ = true;
    return false;
  }
  if (!s.failure.empty()) {
    over_ = true;
    ended_ = true;
    throw ReadError(s.failure);
  }
  if (s.got == 0) {
    ended_ = true;
    return false;
  }
  over_ = s.got < settings_.capacity;
  reached_ = s.at + s.got;

  // What is held goes in front of the new block.
  const std::size_t left = end_ - pos_;
  assert(left <= kMaxKeep);  // every caller has used all but a peek's worth
  std::uint8_t* const next = s.p - kMaxKeep;
  std::memcpy(next + kMaxKeep - left, cur_ + pos_, left);
  std::uint8_t* const done = cur_;
  base_ += end_ - kMaxKeep;  // the new bytes follow on from end_
  cur_ = next;
  pos_ = kMaxKeep - left;
  end_ = kMaxKeep + s.got;
  looked_ = Looked();
  looked_.looked = s.looked;
  looked_.from = s.p;
  looked_.found = s.found;
  handover(done);
  return true;
}

ReadAhead::Slot* ReadAhead::waiting() {
  for (std::size_t i = 0; i < count_; ++i) {
    Slot& s = slots_[(first_ + i) % slots_.size()];
    if (s.state == State::waiting) return &s;
  }
  return nullptr;
}

void ReadAhead::fetch(Slot& s, bool look) const {
  look = look && settings_.look != nullptr;
  const ReadAt readat = settings_.readat != nullptr ? settings_.readat : sysreadat;
  // What the look finds may start in the last bytes of the piece before.
  const std::size_t back = settings_.reach > 0 ? settings_.reach - 1 : 0;
  while (s.got < settings_.capacity) {
    const std::size_t want = std::min(settings_.capacity - s.got, kPiece);
    const std::int64_t got = readat(fd_, s.p + s.got, want, s.at + s.got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      s.failure = sysreason(errno);
      return;
    }
    if (got == 0) break;
    const std::size_t from = s.got < back ? 0 : s.got - back;
    s.got += static_cast<std::size_t>(got);
    if (look && s.found == nullptr) s.found = settings_.look(s.p + from, s.got - from);
  }
  s.looked = look;
}

void ReadAhead::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    Slot* s = nullptr;
    changed_.wait(hold, [this, &s] { return stop_ || (s = waiting()) != nullptr; });
    if (stop_) return;
    s->state = State::reading;
    hold.unlock();
    fetch(*s, true);
    hold.lock();
    s->state = State::read;
    changed_.notify_all();
  }
}

}  // namespace kv1sndx
