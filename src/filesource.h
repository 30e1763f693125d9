// A file on disk as the run reads it.
#ifndef KV1SNDX_FILESOURCE_H
#define KV1SNDX_FILESOURCE_H

#include <memory>

#include "streams.h"

namespace kv1sndx {

// The input open as `fd`, closed with the source where `owned`; moved in
// where `regular` (a regular file, which may be read from any offset), and
// read ahead where `ahead` too.
std::unique_ptr<ByteSource> openfilesource(int fd, bool owned, bool regular, bool ahead);

}  // namespace kv1sndx

#endif
