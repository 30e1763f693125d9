// The codes of a CD-ROM data sector as ECMA-130 defines them: the error
// detection code (EDC, a 32-bit CRC of the sector's data) and the error
// correction codes (ECC: the P and Q parity of a Reed-Solomon product
// code over its header and data); made, checked, and used to repair.
#ifndef KV1SNDX_SECTORCODES_H
#define KV1SNDX_SECTORCODES_H

#include <cstddef>
#include <cstdint>

namespace kv1sndx {

// A raw sector: sync pattern, header, data and codes.
constexpr std::size_t kRawSector = 2352;
// Its header: the sync pattern (12 bytes), the address (3), the mode.
constexpr std::uint8_t kSyncPattern[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
constexpr std::size_t kRawHeader = 16;
constexpr std::size_t kModeAt = 15;

// The kinds of data sector that carry codes.
enum class SectorMode {
  mode1 = 1,
  mode2form1 = 2,
  mode2form2 = 3,  // an EDC alone, no correction codes
};

// The EDC of `n` bytes at `p`, going on from `edc`.
std::uint32_t edcof(const std::uint8_t* p, std::size_t n, std::uint32_t edc = 0);

// Fills in the EDC and, but for mode 2 form 2, the ECC of the raw sector
// `s`, whose other bytes are in place.
void makecodes(std::uint8_t* s, SectorMode mode);

// What the codes of a mode 1 or mode 2 form 1 sector say of it.
enum class SectorCheck {
  whole,     // its EDC matches
  nocodes,   // its EDC and ECC are zeros: written by a tool that makes none
  repaired,  // its EDC did not match; the ECC corrected it, and now it does
  damaged,   // its EDC does not match, and the ECC cannot correct it
};

// Checks the raw sector `s` (kRawSector bytes) in `mode` (mode1 or
// mode2form1) by its EDC; where that fails, corrects it in place by its P
// and Q parity, applied in turn, and keeps the correction only where every
// code word then holds and the EDC matches. A sector found damaged is left
// as it was.
SectorCheck checksector(std::uint8_t* s, SectorMode mode);

}  // namespace kv1sndx

#endif
