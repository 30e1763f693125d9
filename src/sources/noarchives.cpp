// The archive reader of a build made without libarchive: every image and
// archive is refused with the reason, and nothing else changes.
#include "archivereader.h"
#include "decompress.h"
#include "reasons.h"

namespace kv1sndx {

class ArchiveReader::Data : public ByteSource {
 public:
  std::size_t read(std::uint8_t* /*p*/, std::size_t /*n*/) override { return 0; }
};

ArchiveReader::ArchiveReader(ByteSource& source, std::string name, bool /*compressed*/)
    : source_(source), name_(std::move(name)) {
  throw SourceError(Reason(Why::noarchives));
}

ArchiveReader::~ArchiveReader() = default;

ByteSource& ArchiveReader::data() { return *data_; }

std::unique_ptr<ByteSource> ArchiveReader::stored() { return nullptr; }

bool ArchiveReader::next(Entry& /*e*/) { return false; }

bool zipbehind(ByteSource& /*in*/) { return false; }

std::unique_ptr<Unpacked> unpacked(ByteSource& /*in*/, Compression /*c*/) { return nullptr; }

}  // namespace kv1sndx
