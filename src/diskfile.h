// The run's files on disk.
#ifndef KV1SNDX_DISKFILE_H
#define KV1SNDX_DISKFILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "fileio.h"

namespace kv1sndx {

// Files on disk, opened in binary mode. An output that is the input file
// itself (by another name or a link) is refused: truncating it would destroy
// the sounds still to be read. Output files copy long stretches of a file
// input inside the kernel where the system allows it.
class DiskStorage : public Storage {
 public:
  std::unique_ptr<ByteSource> openin(const std::string& name) override;
  std::unique_ptr<ByteSink> openout(const std::string& name) override;

 private:
  bool hasinput_ = false;
  std::uint64_t indevice_ = 0;
  std::uint64_t innode_ = 0;
};

}  // namespace kv1sndx

#endif
