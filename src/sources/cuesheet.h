// A CUE sheet, the text that goes with a raw disc image (game.cue beside
// game.bin): which file holds the disc's data track, in what form, and
// where in that file the track begins.
#ifndef KV1SNDX_CUESHEET_H
#define KV1SNDX_CUESHEET_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "reasons.h"

namespace kv1sndx {

// A sheet that names no data track the tool can read, with why.
class CueError : public std::runtime_error {
 public:
  explicit CueError(const Reason& why) : std::runtime_error(worded(why)) {}
};

struct DataTrack {
  std::string file;         // as the sheet names it, relative to the sheet's folder
  std::size_t sector = 0;   // bytes a sector in that file: 2352 (raw) or 2048
  std::uint64_t start = 0;  // the byte offset of the track's first sector in it
};

// The longest text read as a sheet: a real one is a few hundred bytes.
constexpr std::size_t kMaxCueSheet = std::size_t{64} * 1024;

// The first data track (MODE1/2352, MODE2/2352, MODE1/2048 or
// MODE2/2048) that `sheet` lists, with the FILE line before it. Throws
// CueError where there is none or the sheet is malformed.
DataTrack datatrack(const std::string& sheet);

}  // namespace kv1sndx

#endif
