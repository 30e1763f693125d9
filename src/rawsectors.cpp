/*
 * Turns a raw CD image into the plain stream of user data its sectors carry. next() gathers one
 * sector, checks its sync pattern and mode, and sets the window from at_ to end_ over the user
 * bytes. read() hands out that window and calls next() when it is used up, so one call never gives
 * bytes of two sectors.
 */
#include "rawsectors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv1sndx {

namespace {

constexpr std::size_t kModeAt = 15;
constexpr std::size_t kMode1Data = 16;
constexpr std::size_t kMode2Data = 24;  // after the header and the subheader, written twice
constexpr std::size_t kSubmodeAt = 18;
constexpr std::uint8_t kForm2 = 0x20;

}  // namespace

bool hassync(const std::uint8_t* p) {
  if (p[0] != 0 || p[11] != 0) return false;
  return std::all_of(p + 1, p + 11, [](std::uint8_t b) { return b == 0xFF; });
}

bool RawSectors::next() {
  std::size_t got = 0;
  // The source may give less than asked, so a sector is gathered over several reads; only the last
  // may stay short.
  while (got < kRawSector) {
    const std::size_t n = raw_.read(sector_.data() + got, kRawSector - got);
    if (n == 0) break;
    got += n;
  }
  if (got == 0) return false;
  const std::string which = "sector " + std::to_string(number_);
  ++number_;
  if (got < kModeAt + 1 || !hassync(sector_.data())) {
    throw ReadError(which + " of the raw image has no sync pattern");
  }
  const std::uint8_t mode = sector_[kModeAt];
  if (mode == 1) {
    from_ = kMode1Data;
  } else if (mode == 2 && got > kSubmodeAt && (sector_[kSubmodeAt] & kForm2) == 0) {
    from_ = kMode2Data;
  } else {
    throw ReadError(which + " of the raw image holds no data (mode " + std::to_string(mode) +
                    (mode == 2 ? " form 2)" : ")"));
  }
  at_ = from_;
  end_ = std::min(got, from_ + kUserData);
  // A mode 2 sector cut to 20 bytes would end at 20 but start at 24; the empty window keeps end_ -
  // at_ from wrapping.
  if (end_ < from_) end_ = from_;
  return true;
}

std::size_t RawSectors::read(std::uint8_t* p, std::size_t n) {
  while (at_ == end_) {
    if (!next()) return 0;
  }
  const std::size_t take = std::min(n, end_ - at_);
  std::memcpy(p, sector_.data() + at_, take);
  at_ += take;
  return take;
}

}  // namespace kv1sndx
