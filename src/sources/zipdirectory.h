// A zip's central directory, read by the tool itself where libarchive
// does not say where an entry's bytes lie: so that an entry stored as it
// is (a 7z, a disc image) can be read out of order, from the archive.
#ifndef KV1SNDX_ZIPDIRECTORY_H
#define KV1SNDX_ZIPDIRECTORY_H

#include <cstdint>
#include <string>
#include <vector>

#include "streams.h"

namespace kv1sndx {

// An entry's place in the archive, as its central directory gives it.
struct ZipPlace {
  std::string name;  // its bytes as the directory holds them
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // 0: stored as it is
  std::uint64_t size = 0;    // as it lies in the archive
  std::uint64_t header = 0;  // where its local header begins
};

struct ZipDirectory {
  std::vector<ZipPlace> places;
  // Two end records that hold named different directories: the zip is
  // two archives in one, which readers read differently.
  bool twodirectories = false;
  // Bytes in front of the zip that its offsets do not count (a
  // self-extracting program put before it), added to each offset.
  std::uint64_t shift = 0;
};

// The central directory of the zip that `in` is (a source that tells its
// length and moves): no places where none can be found or read. Every
// length read from the archive is bounded by the field and the buffer that
// hold it. Throws ReadError where `in` fails.
ZipDirectory zipdirectory(ByteSource& in);

// Where the data of the entry at `p` begins in `in`: its local header
// holds and names it as the directory does, and the data lies within the
// archive; else -1.
std::int64_t zipdatastart(ByteSource& in, const ZipPlace& p, std::uint64_t shift = 0);

}  // namespace kv1sndx

#endif
