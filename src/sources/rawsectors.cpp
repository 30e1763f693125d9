#include "rawsectors.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "reasons.h"

namespace kv1sndx {

namespace {

constexpr std::size_t kMode1Data = 16;
constexpr std::size_t kMode2Data = 24;  // after the header and the subheader, written twice
constexpr std::size_t kSubmodeAt = 18;
constexpr std::uint8_t kForm2 = 0x20;

}  // namespace

bool hassync(const std::uint8_t* p) {
  return std::equal(std::begin(kSyncPattern), std::end(kSyncPattern), p);
}

std::uint64_t sectoraddress(const std::uint8_t* p) {
  constexpr std::size_t kAddress = 12;  // minutes, seconds, frames, in BCD
  constexpr std::uint64_t kLeadIn = 150;
  const auto bcd = [&](std::size_t i) {
    const std::uint8_t b = p[kAddress + i];
    return std::uint64_t{(b >> 4) * 10U + (b & 15U)};
  };
  const std::uint64_t lba = (bcd(0) * 60 + bcd(1)) * 75 + bcd(2);
  return lba > kLeadIn ? lba - kLeadIn : 0;
}

bool RawSectors::next() {
  if (started_) sector_ += pitch_;
  started_ = true;
  if (sector_ >= held_) {
    // A new block, as many whole sectors as the image gives.
    held_ = 0;
    sector_ = 0;
    while (held_ < block_.size()) {
      const std::size_t n = raw_.read(block_.data() + held_, block_.size() - held_);
      if (n == 0) break;
      held_ += n;
    }
    if (held_ == 0) return false;
  }
  const std::size_t got = std::min(kRawSector, held_ - sector_);  // subchannel data aside
  std::uint8_t* s = block_.data() + sector_;
  const std::uint64_t number = number_++;
  if (got < kModeAt + 1) {
    throw SourceError(Reason(Why::nosyncpattern, number));
  }
  std::size_t from = 0;
  const std::uint8_t mode = s[kModeAt];
  if (!hassync(s)) {
    damage(number, worded(Reason(Why::nosync)));
  } else if (mode == 1) {
    from = kMode1Data;
  } else if (mode == 2 && got > kSubmodeAt && (s[kSubmodeAt] & kForm2) == 0) {
    from = kMode2Data;
  } else {
    damage(number, worded(Reason(Why::nodata, mode, mode == 2 ? 1 : 0)));
  }
  if (from != 0 && got == kRawSector) {
    switch (checksector(s, mode == 1 ? SectorMode::mode1 : SectorMode::mode2form1)) {
      case SectorCheck::whole:
      case SectorCheck::nocodes:
        break;
      case SectorCheck::repaired:
        repaired(number);
        break;
      case SectorCheck::damaged:
        damage(number, worded(Reason(Why::uncorrectable)));
        from = 0;
        break;
    }
  }
  if (from == 0) {
    // Its place in the data is kept, as zeros.
    from = kMode1Data;
    std::memset(s + from, 0, std::min(got, from + kUserData) - from);
  }
  at_ = sector_ + std::min(got, from);
  end_ = sector_ + std::min(got, from + kUserData);
  return true;
}

void RawSectors::damage(std::uint64_t sector, std::string why) {
  // A sector read again (where a reader moves back) is counted once.
  if (std::any_of(damaged_.begin(), damaged_.end(),
                  [&](const Damage& d) { return d.sector == sector; })) {
    return;
  }
  ++damagedcount_;
  if (damaged_.size() < kMaxNoted) damaged_.push_back({sector, std::move(why)});
}

void RawSectors::repaired(std::uint64_t sector) {
  if (std::find(repaired_.begin(), repaired_.end(), sector) != repaired_.end()) return;
  ++repairedcount_;
  if (repaired_.size() < kMaxNoted) repaired_.push_back(sector);
}

std::size_t RawSectors::read(std::uint8_t* p, std::size_t n) {
  if (!failure_.empty()) {
    // The sector after the data handed on last time.
    const std::string why = std::move(failure_);
    failure_.clear();
    throw ReadError(why);
  }
  // As many sectors' data as asked for: a reader that asks for a lot at a
  // time gets it, not one sector's at a time.
  std::size_t done = 0;
  while (done < n) {
    if (at_ == end_) {
      if (done > 0 && sector_ + pitch_ >= held_) break;  // no read to wait for
      try {
        if (!next()) break;
      } catch (const ReadError& e) {
        if (done == 0) throw;
        // What came before the sector is handed on first; the failure next.
        failure_ = e.what();
        break;
      }
      continue;
    }
    const std::size_t take = std::min(n - done, end_ - at_);
    std::memcpy(p + done, block_.data() + at_, take);
    at_ += take;
    done += take;
  }
  return done;
}

std::int64_t RawSectors::length() {
  const std::int64_t raw = raw_.length();
  if (raw < 0) return -1;
  return raw / static_cast<std::int64_t>(pitch_) * static_cast<std::int64_t>(kUserData);
}

bool RawSectors::seek(std::uint64_t offset) {
  const std::uint64_t sector = offset / kUserData;
  if (!raw_.seek(sector * pitch_)) return false;
  held_ = 0;
  sector_ = 0;
  at_ = 0;
  end_ = 0;
  number_ = sector;
  started_ = false;
  failure_.clear();
  // Into the sector, to the byte asked for.
  std::vector<std::uint8_t> into(offset % kUserData);
  std::size_t done = 0;
  while (done < into.size()) {
    const std::size_t n = read(into.data() + done, into.size() - done);
    if (n == 0) break;
    done += n;
  }
  return true;
}

}  // namespace kv1sndx
