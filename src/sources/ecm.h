// Disc images packed by ECM, which drops from each CD sector what can be
// worked out again (the sync pattern, the mode, the error detection and
// correction codes): unpacked here to the raw sectors they were, with
// those codes made again as ECMA-130 defines them.
#ifndef KV1SNDX_ECM_H
#define KV1SNDX_ECM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sectorcodes.h"
#include "streams.h"

namespace kv1sndx {

// What `packed`, an ECM file after its four-byte signature, unpacks to.
// Throws ReadError where it is malformed or cut short.
class EcmSource : public ByteSource {
 public:
  explicit EcmSource(ByteSource& packed) : packed_(packed) {}
  std::size_t read(std::uint8_t* p, std::size_t n) override;
  // Once read to its end: true where what it unpacked to does not match
  // the checksum at its end.
  bool damaged() const { return damaged_; }

 private:
  std::uint8_t byte();
  void bytes(std::uint8_t* p, std::size_t n);
  // Unpacks the next record, or part of it, into out_; false at the end.
  bool next();

  ByteSource& packed_;
  std::vector<std::uint8_t> in_ = std::vector<std::uint8_t>(std::size_t{64} << 10);
  std::size_t inat_ = 0;
  std::size_t inheld_ = 0;
  std::vector<std::uint8_t> out_;
  std::size_t outat_ = 0;
  int type_ = 0;
  std::uint64_t left_ = 0;  // of the current record: bytes (type 0) or sectors
  std::uint32_t edc_ = 0;   // of everything unpacked so far
  bool ended_ = false;
  bool damaged_ = false;
};

}  // namespace kv1sndx

#endif
