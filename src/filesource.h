// A file on disk as the run reads it.
#ifndef KV1SNDX_FILESOURCE_H
#define KV1SNDX_FILESOURCE_H

#include <memory>

#include "streams.h"

namespace kv1sndx {

// The input open as `fd`, closed with the source where `owned`; read ahead
// where `ahead` (a regular file, which may be read from any offset).
std::unique_ptr<ByteSource> openfilesource(int fd, bool owned, bool ahead);

}  // namespace kv1sndx

#endif
