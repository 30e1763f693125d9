// The waveform the page draws of a recording: the lowest and highest
// sample of each of its columns, worked out as the samples pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv1sndx {

// The lowest and highest sample of each of up to `columns` stretches of a
// recording's samples, from which the page draws its waveform, worked out
// as the samples pass.
class Peaks {
 public:
  // For `count` samples to come.
  void start(std::uint64_t count, std::size_t columns) {
    count_ = count;
    n_ = static_cast<std::size_t>(std::min<std::uint64_t>(columns, count));
    out_.assign(2 * n_, 0);
    for (std::size_t c = 0; c < n_; c++) out_[2 * c] = 255;
    c_ = 0;
    pos_ = 0;
    begin_ = 0;
    // Column c ends at (c + 1) * count / n, stepped to without dividing.
    step_ = n_ > 0 ? count_ / n_ : 0;
    rest_ = n_ > 0 ? count_ % n_ : 0;
    over_ = rest_;
    end_ = step_;
    if (n_ > 0 && over_ >= n_) {
      over_ -= n_;
      end_++;
    }
  }
  void add(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && c_ < n_) {
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
      std::uint8_t lo = out_[2 * c_];
      std::uint8_t hi = out_[2 * c_ + 1];
      for (std::size_t i = 0; i < take; i++) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
      }
      out_[2 * c_] = lo;
      out_[2 * c_ + 1] = hi;
      p += take;
      n -= take;
      pos_ += take;
      if (pos_ == end_ && ++c_ < n_) {
        begin_ = end_;
        end_ += step_;
        over_ += rest_;
        if (over_ >= n_) {
          over_ -= n_;
          end_++;
        }
      }
    }
  }
  // The columns the samples came to: all, but for a recording cut short.
  std::vector<std::uint8_t> take() {
    const std::size_t begun = c_ < n_ && pos_ > begin_ ? c_ + 1 : c_;
    out_.resize(2 * begun);
    return std::move(out_);
  }

 private:
  std::uint64_t count_ = 0;
  std::size_t n_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t c_ = 0;        // the column being filled
  std::uint64_t pos_ = 0;    // samples so far
  std::uint64_t begin_ = 0;  // where column c_ begins
  std::uint64_t end_ = 0;    // and ends
  std::uint64_t step_ = 0;   // count_ / n_
  std::uint64_t rest_ = 0;   // count_ % n_
  std::uint64_t over_ = 0;   // (c_ + 1) * rest_ % n_
};

}  // namespace kv1sndx
