#include "prefetch.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

std::unique_ptr<Prefetch> Prefetch::start(ByteSource& in) {
  std::unique_ptr<Prefetch> p(new Prefetch(in));
  // As for the file read ahead: the run's signals stay away from the thread.
  if (!sysstartthread(p->thread_, [self = p.get()] { self->work(); })) return nullptr;
  return p;
}

Prefetch::Prefetch(ByteSource& in) : in_(in), blocks_(kBlocks) {
  for (Block& b : blocks_) b.bytes.resize(kBlock);
}

Prefetch::~Prefetch() {
  {
    const std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Prefetch::work() {
  for (;;) {
    Block* b = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_);
      changed_.wait(lock, [&] { return stop_ || !blocks_[filling_].full; });
      if (stop_) return;
      b = &blocks_[filling_];
    }
    // The block is the thread's alone until it is marked full.
    std::size_t size = 0;
    bool end = false;
    std::string failure;
    bool failed = false;
    try {
      while (size < kBlock) {
        const std::size_t n = in_.read(b->bytes.data() + size, kBlock - size);
        if (n == 0) {
          end = true;
          break;
        }
        size += n;
      }
    } catch (const ReadError& e) {
      failure = e.what();
      failed = true;
      end = true;
    }
    {
      const std::lock_guard<std::mutex> lock(m_);
      b->size = size;
      b->full = true;
      filling_ = (filling_ + 1) % kBlocks;
      if (end) {
        ended_ = true;
        failed_ = failed;
        failure_ = failure;
      }
    }
    changed_.notify_all();
    if (end) return;
  }
}

std::size_t Prefetch::read(std::uint8_t* p, std::size_t n) {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    Block& b = blocks_[reading_];
    changed_.wait(lock, [&] { return b.full || (ended_ && reading_ == filling_); });
    if (!b.full) {
      // Every block handed on: the end, or the failure the reading met.
      if (failed_) throw ReadError(failure_);
      return 0;
    }
    if (at_ < b.size) {
      const std::size_t take = std::min(n, b.size - at_);
      lock.unlock();  // the block stays full, so the thread leaves it alone
      std::memcpy(p, b.bytes.data() + at_, take);
      at_ += take;
      return take;
    }
    // This block is used up: back to the thread.
    b.full = false;
    at_ = 0;
    reading_ = (reading_ + 1) % kBlocks;
    changed_.notify_all();
  }
}

}  // namespace kv1sndx
