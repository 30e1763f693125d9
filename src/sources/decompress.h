// Compressed streams the tool unpacks itself rather than through
// libarchive's filters: so that what the stream holds is told by its
// content as a file's is, and so that each is read to its very end and
// checked against its own checksum (gzip's CRC-32 and length, zstd's
// frame checksum, bzip2's CRCs, xz's checks), which libarchive leaves
// unread where the archive inside ends first.
#ifndef KV1SNDX_DECOMPRESS_H
#define KV1SNDX_DECOMPRESS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "content.h"
#include "streams.h"

namespace kv1sndx {

// What a compressed stream unpacks to. A stream cut short, or one whose
// data cannot be unpacked, is a ReadError when it is met; a checksum that
// does not match is known only once the data is handed on, and damaged()
// says so once the stream was read to its end.
class Unpacked : public ByteSource {
 public:
  // Why what it unpacked to is not what was packed, or "".
  const std::string& damaged() const { return damaged_; }

 protected:
  std::string damaged_;
};

// `in` unpacked by the tool's own decoder for `c`, or nullptr where this
// build has none (libarchive's filter reads it then).
std::unique_ptr<Unpacked> unpacked(ByteSource& in, Compression c);

}  // namespace kv1sndx

#endif
