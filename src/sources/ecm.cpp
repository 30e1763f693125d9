/*
 * Rebuilds sectors from ECM records a piece at a time. read() hands out what is in out_ and calls
 * next() when that is spent; next() reads a record's header once left_ is 0, then makes one block
 * of plain bytes or one sector. Packed bytes come through byte() and bytes(), which share in_ and
 * its two positions. What is made is summed into edc_, which the end record is compared with, so
 * damaged() is settled only after read() has returned 0.
 */
#include "ecm.h"

#include <algorithm>
#include <cstring>

#include "byteorder.h"
#include "reasons.h"
#include "sectorcodes.h"

namespace kv1sndx {

namespace {

constexpr std::size_t kHeader = 0x0C;    // the address, then the mode
constexpr std::size_t kMode2Out = 0x10;  // ECM's mode 2 sectors start after the header
constexpr std::size_t kMode2Size = kRawSector - kMode2Out;
constexpr std::size_t kMaxRecord = 0x80000000;  // ECM's own bound on a record's count

}  // namespace

std::uint8_t EcmSource::byte() {
  if (inat_ == inheld_) {
    inheld_ = packed_.read(in_.data(), in_.size());
    inat_ = 0;
    // The end record closes the data, so a source that runs out while a byte is still wanted was
    // cut.
    if (inheld_ == 0) throw SourceError(Reason(Why::ecmcut));
  }
  return in_[inat_++];
}

void EcmSource::bytes(std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    if (inat_ == inheld_) {
      byte();
      // byte() was called only to refill in_; stepping back leaves its byte for the copy below.
      --inat_;
    }
    const std::size_t take = std::min(n, inheld_ - inat_);
    std::memcpy(p, in_.data() + inat_, take);
    inat_ += take;
    p += take;
    n -= take;
  }
}

bool EcmSource::next() {
  out_.clear();
  outat_ = 0;
  if (left_ == 0) {
    // A record's type and count: two bits, then seven at a time while the
    // top bit says more follow.
    std::uint8_t c = byte();
    type_ = c & 3;
    std::uint64_t count = (c >> 2) & 0x1F;
    // Bytes 0x85 0x01 give type 1 and count 1 + (1 << 5) = 33, which stands for 34 sectors.
    for (int bits = 5; (c & 0x80) != 0; bits += 7) {
      // Shifts of 5, 12, 19 and 26 pass and 33 does not, so a count takes five bytes at most.
      if (bits > 32) throw SourceError(Reason(Why::ecmcountlong));
      c = byte();
      count |= std::uint64_t{c & 0x7Fu} << bits;
    }
    // This count marks the end, whatever the type; the checksum follows it, little-endian, and is
    // not itself summed.
    if (count == 0xFFFFFFFF) {
      std::uint8_t sum[4];
      bytes(sum, 4);
      damaged_ = readle32(sum) != edc_;
      return false;
    }
    if (count + 1 >= kMaxRecord) throw SourceError(Reason(Why::ecmrecordlong));
    left_ = count + 1;
  }
  if (type_ == 0) {
    // A long record is split over several calls: 100000 bytes come out as 65536, then 34464.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in_.size()));
    out_.resize(n);
    bytes(out_.data(), n);
    left_ -= n;
  } else {
    std::uint8_t s[kRawSector] = {};
    std::memcpy(s, kSyncPattern, sizeof kSyncPattern);
    if (type_ == 1) {
      s[0x0F] = 1;
      bytes(s + kHeader, 3);
      bytes(s + 0x10, 0x800);
      makecodes(s, SectorMode::mode1);
      out_.assign(s, s + kRawSector);
    } else {
      s[0x0F] = 2;
      // Four subheader bytes, then 2048 of data for type 2 or 2324 for type 3.
      bytes(s + 0x14, type_ == 2 ? 0x804 : 0x918);
      std::memcpy(s + 0x10, s + 0x14, 4);  // the subheader, written twice
      makecodes(s, type_ == 2 ? SectorMode::mode2form1 : SectorMode::mode2form2);
      // The first 16 bytes are left out, as the record carries no address for them: 2336 go out.
      out_.assign(s + kMode2Out, s + kMode2Out + kMode2Size);
    }
    --left_;
  }
  edc_ = edcof(out_.data(), out_.size(), edc_);
  return true;
}

std::size_t EcmSource::read(std::uint8_t* p, std::size_t n) {
  // Both are 0 at first, so the first read unpacks a record.
  while (outat_ == out_.size()) {
    if (ended_ || !next()) {
      ended_ = true;
      return 0;
    }
  }
  const std::size_t take = std::min(n, out_.size() - outat_);
  std::memcpy(p, out_.data() + outat_, take);
  outat_ += take;
  return take;
}

}  // namespace kv1sndx
