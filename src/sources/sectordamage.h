// The damaged sectors of an image, told as the files they fall in: those
// its raw sectors' codes found, and those the disc under it could not
// give (a scratched disc in its drive).
#ifndef KV1SNDX_SECTORDAMAGE_H
#define KV1SNDX_SECTORDAMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "rawsectors.h"
#include "resourcefinder.h"
#include "streams.h"

namespace kv1sndx {

// The sectors of an image, from its byte `start` on in `disc`, that the
// disc under it could not give.
class Scratches : public SectorLog {
 public:
  Scratches(const ByteSource& disc, std::uint64_t start) : disc_(disc), start_(start) {}
  std::uint64_t damagedcount() const override { return sectors().size(); }
  std::vector<Damage> damaged() const override;

 private:
  std::vector<std::uint64_t> sectors() const;
  const ByteSource& disc_;
  std::uint64_t start_;
};

// A file's data in an image: where it begins and how long it is, and
// what it is called where it was used, else "".
struct Placed {
  std::int64_t start;
  std::int64_t size;
  std::string inname;
};

// Tells `found` of the damaged sectors of `raw`, the image `name`: in the
// file of `placed` they fall in, where one was used, or in the image's
// directory where they fall in no file. Nothing where `raw` is nullptr.
void telldamage(FoundResources& found, const SectorLog* raw, const std::string& name,
                const std::vector<Placed>& placed);

// The disc's sector number that the raw sector at `start` of `head` gives
// in its header.
std::uint64_t firstsector(const std::vector<std::uint8_t>& head, std::uint64_t start);

}  // namespace kv1sndx

#endif
