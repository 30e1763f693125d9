// A build without libzstd: libarchive's filter reads zstd.
#include "decompress.h"

namespace kv1sndx {

std::unique_ptr<Unpacked> zstdunpacked(ByteSource& /*in*/) { return nullptr; }

}  // namespace kv1sndx
