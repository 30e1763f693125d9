// Disc images and archives for the tests, made here: a disc's tree of
// files, an ISO 9660 image of it (by Debian's xorriso), its raw sectors as
// a BIN file with a CUE sheet, and zip and 7z archives (by bsdtar).
#ifndef KV1SNDX_TESTKIT_DISCIMAGE_H
#define KV1SNDX_TESTKIT_DISCIMAGE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ecm.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx::testkit {

// Whether `program` is on the PATH.
inline bool have(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs `command` through the shell in `dir`; true when it succeeded.
inline bool shell(const std::filesystem::path& dir, const std::string& command) {
  return std::system(("cd '" + dir.string() + "' && " + command + " > /dev/null 2>&1").c_str()) ==
         0;
}

// An ISO 9660 image of the folder `tree`, with plain ISO 9660 names (no
// Rock Ridge, no Joliet) as the game's disc has them: CITALOG.RES;1.
inline bool makeiso(const std::filesystem::path& tree, const std::filesystem::path& iso) {
  return shell(tree.parent_path(), "xorriso -as mkisofs -quiet -V KORVANE -o '" + iso.string() +
                                       "' '" + tree.string() + "'");
}

// The 2,352-byte raw sectors of a 2,048-byte-sector image: sync pattern,
// header (the address counted from 00:02:00, and the mode), for mode 2 the
// subheader of a form 1 sector twice, the user data, and zeros where
// the error detection and correction codes go; then `subchannel` bytes of
// zeros after each sector, as some dumps keep (96).
// `first` is the disc's sector the image begins at (a later session's).
inline Bytes rawsectors(const Bytes& iso, int mode, std::size_t subchannel = 0,
                        unsigned first = 0) {
  Bytes raw;
  const auto bcd = [](unsigned n) { return static_cast<std::uint8_t>((n / 10) << 4 | n % 10); };
  for (std::size_t at = 0; at < iso.size(); at += 2048) {
    const unsigned lba = static_cast<unsigned>(at / 2048) + 150 + first;
    Bytes s = {0x00};
    s.insert(s.end(), 10, 0xFF);
    s.push_back(0x00);
    s.push_back(bcd(lba / 4500));
    s.push_back(bcd(lba / 75 % 60));
    s.push_back(bcd(lba % 75));
    s.push_back(static_cast<std::uint8_t>(mode));
    if (mode == 2) s.insert(s.end(), {0, 0, 0x08, 0, 0, 0, 0x08, 0});
    const std::size_t n = std::min<std::size_t>(2048, iso.size() - at);
    s.insert(s.end(), iso.begin() + static_cast<std::ptrdiff_t>(at),
             iso.begin() + static_cast<std::ptrdiff_t>(at + n));
    s.resize(2352 + subchannel, 0);
    raw.insert(raw.end(), s.begin(), s.end());
  }
  return raw;
}

// A CUE sheet for `bin`, its data track in `mode`, and an audio track after.
inline std::string cuesheet(const std::string& bin, int mode, std::size_t sectors) {
  const std::size_t s = sectors + 150;  // the audio track after a two-second gap
  const auto two = [](std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return "FILE \"" + bin + "\" BINARY\r\n  TRACK 01 MODE" + std::to_string(mode) +
         "/2352\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 " + two(s / 4500) +
         ":" + two(s / 75 % 60) + ":" + two(s % 75) + "\r\n";
}

// `raw` (2,352-byte mode 1 sectors) with every sector's error detection
// and correction codes in place, as a real dump has them.
inline Bytes withcodes(Bytes raw) {
  for (std::size_t at = 0; at + kRawSector <= raw.size(); at += kRawSector)
    makecodes(&raw[at], SectorMode::mode1);
  return raw;
}

// `raw` packed as ECM packs it: each mode 1 sector whose codes are right
// as its address and user data alone, everything else as it is.
inline Bytes ecmof(const Bytes& raw) {
  Bytes out = {'E', 'C', 'M', 0};
  const auto record = [&](int type, std::uint64_t count) {
    std::uint64_t n = count - 1;
    std::uint8_t c = static_cast<std::uint8_t>(((n & 0x1F) << 2) | static_cast<unsigned>(type));
    n >>= 5;
    while (n != 0) {
      out.push_back(static_cast<std::uint8_t>(c | 0x80));
      c = static_cast<std::uint8_t>(n & 0x7F);
      n >>= 7;
    }
    out.push_back(c);
  };
  const auto mode1 = [&](std::size_t at) {
    if (at + kRawSector > raw.size() || raw[at + 15] != 1) return false;
    Bytes s(raw.begin() + static_cast<std::ptrdiff_t>(at),
            raw.begin() + static_cast<std::ptrdiff_t>(at + kRawSector));
    makecodes(s.data(), SectorMode::mode1);
    return std::equal(s.begin(), s.end(), raw.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::size_t at = 0;
  while (at < raw.size()) {
    if (mode1(at)) {
      std::size_t n = 0;
      while (mode1(at + n * kRawSector)) ++n;
      record(1, n);
      for (std::size_t i = 0; i < n; ++i, at += kRawSector) {
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at + 12),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + 15));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at + 16),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + 16 + 2048));
      }
    } else {
      std::size_t n = std::min(kRawSector, raw.size() - at);
      record(0, n);
      out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
  }
  record(0, std::uint64_t{0xFFFFFFFF} + 1);  // the end
  const std::uint32_t edc = edcof(raw.data(), raw.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(edc >> (8 * i)));
  return out;
}

}  // namespace kv1sndx::testkit

#endif
