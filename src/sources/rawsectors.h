// A CD image as raw sectors (2,352 bytes each, as disc dumps keep them,
// with sync pattern, header and error correction, and 96 bytes of
// subchannel data after each in some dumps) read as the 2,048 bytes of
// user data each data sector holds: what an ISO 9660 reader expects.
#ifndef KV1SNDX_RAWSECTORS_H
#define KV1SNDX_RAWSECTORS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sectorcodes.h"
#include "streams.h"

namespace kv1sndx {

constexpr std::size_t kUserData = 2048;

// Whether `p` (at least 16 bytes) begins with the sync pattern every raw
// data sector starts with: 00, ten times FF, 00.
bool hassync(const std::uint8_t* p);

// The disc's sector number that the raw sector at `p` (at least 15 bytes)
// gives in its header, counted from 00:02:00, the first data sector of a
// disc (0 for one before it).
std::uint64_t sectoraddress(const std::uint8_t* p);

// What a reader of a disc's sectors met: the sectors that were damaged and
// read as zeros, and those repaired; each how many, and the first kMaxNoted.
class SectorLog {
 public:
  SectorLog() = default;
  SectorLog(const SectorLog&) = delete;
  SectorLog& operator=(const SectorLog&) = delete;
  SectorLog(SectorLog&&) = delete;
  SectorLog& operator=(SectorLog&&) = delete;
  virtual ~SectorLog() = default;

  struct Damage {
    std::uint64_t sector;  // counted from the image's first, 0
    std::string why;
  };
  static constexpr std::size_t kMaxNoted = 100;
  virtual std::uint64_t damagedcount() const = 0;
  virtual std::vector<Damage> damaged() const = 0;
  virtual std::uint64_t repairedcount() const { return 0; }
  virtual std::vector<std::uint64_t> repaired() const { return {}; }
};

// The user data of each sector of `raw`, from its first byte on. Mode 1
// sectors and mode 2 form 1 sectors (the two kinds a data track holds)
// give theirs, checked by their error detection code and, where it fails,
// repaired by their error correction codes (repaired() says which were);
// any other sector, one without the sync pattern, or one that cannot be
// repaired, is damaged: it gives 2,048 zeros, so that what comes after it
// keeps its place, and damaged() says which it was. A sector whose codes
// are all zeros (written by a tool that makes none) cannot be checked. A last sector cut short ends
// the data at its end; one cut inside its header is a ReadError.
class RawSectors : public ByteSource, public SectorLog {
 public:
  // `pitch` is the bytes from one sector's start to the next's.
  explicit RawSectors(ByteSource& raw, std::size_t pitch = kRawSector)
      : raw_(raw), pitch_(pitch), block_(kSectorsRead * pitch) {}

  std::size_t read(std::uint8_t* p, std::size_t n) override;
  // Where the image can seek: the user data of its whole sectors, and a
  // move to any offset in it, by the sector that holds it.
  std::int64_t length() override;
  bool seek(std::uint64_t offset) override;

  // The damaged sectors and the repaired ones met so far.
  std::uint64_t damagedcount() const override { return damagedcount_; }
  std::vector<Damage> damaged() const override { return damaged_; }
  std::uint64_t repairedcount() const override { return repairedcount_; }
  std::vector<std::uint64_t> repaired() const override { return repaired_; }

 private:
  // Sectors read from the image at a time.
  static constexpr std::size_t kSectorsRead = 128;

  // Moves to the next sector, reading the next block where it is used up;
  // false at the end of the image.
  bool next();
  void damage(std::uint64_t sector, std::string why);
  void repaired(std::uint64_t sector);

  ByteSource& raw_;
  std::size_t pitch_;
  std::vector<std::uint8_t> block_;
  std::size_t held_ = 0;      // bytes of block_ read
  std::size_t sector_ = 0;    // where the current sector starts in block_
  std::size_t at_ = 0;        // the next user-data byte of it to hand on
  std::size_t end_ = 0;       // the end of its user data
  std::uint64_t number_ = 0;  // sectors met so far
  bool started_ = false;
  std::string failure_;  // a sector's failure met after data still to hand on
  std::uint64_t damagedcount_ = 0;
  std::vector<Damage> damaged_;
  std::uint64_t repairedcount_ = 0;
  std::vector<std::uint64_t> repaired_;
};

}  // namespace kv1sndx

#endif
