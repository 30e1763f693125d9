// A build without libbz2: libarchive's filter reads bzip2.
#include "decompress.h"

namespace kv1sndx {

std::unique_ptr<Unpacked> bzip2unpacked(ByteSource& /*in*/) { return nullptr; }

}  // namespace kv1sndx
