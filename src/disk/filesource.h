// A file on disk as the run reads it.
#ifndef KV1SNDX_FILESOURCE_H
#define KV1SNDX_FILESOURCE_H

#include <cstdint>
#include <memory>

#include "streams.h"

namespace kv1sndx {

// The input open as `fd`, closed with the source where `owned`; moved in
// where `regular` (a regular file, which may be read from any offset, of
// `length` bytes where that is known, else -1), and read ahead where
// `ahead` too.
std::unique_ptr<ByteSource> openfilesource(int fd, bool owned, bool regular, bool ahead,
                                           std::int64_t length = -1);

}  // namespace kv1sndx

#endif
