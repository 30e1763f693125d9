// Movie chunks as they sit in a resource file: finding them in one forward
// pass and handing on their sample bytes.
#ifndef KV1SNDX_MOVCHUNK_H
#define KV1SNDX_MOVCHUNK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fileio.h"

namespace kv1sndx {

// Layout of a chunk header; offsets count from the chunk's "M".
constexpr std::uint8_t kMovSignature[4] = {'M', 'O', 'V', 'I'};
constexpr std::size_t kDataLengthAt = 12;    // u32: sample count + 1
constexpr std::size_t kDataOffsetAt = 1028;  // u16: where the samples start
constexpr std::size_t kMovHeadSize = 1030;   // up to and including the data offset

// A data length above this makes a negative sample count.
constexpr std::uint32_t kMaxDataLength = std::uint32_t{1} << 31;

constexpr std::uint16_t readle16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t readle32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct MovHead {
  std::uint32_t datalength = 0;
  std::uint16_t dataoffset = 0;

  // The number of sample bytes; meaningful once movheadproblem() is empty.
  std::uint32_t movsize() const { return datalength - 1; }
};

// The fields of the first kMovHeadSize bytes of a chunk.
MovHead parsemovhead(const std::uint8_t* head);

// Why a header cannot describe a real chunk, or "" when it can.
std::string movheadproblem(const MovHead& head);

// The first "MOVI" wholly inside the `n` bytes at `p`, or nullptr.
const std::uint8_t* findsignature(const std::uint8_t* p, std::size_t n);

// A forward-only reader over a ByteSource with a buffer of fixed size, so
// that no length read from the input decides how much memory is used.
class MovieReader {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{256} << 10;
  // The first read after a sound the kernel copied; reads then double up to
  // the capacity. Long sounds pass through this process hardly at all, and a
  // long stretch without chunks is still read in large blocks.
  static constexpr std::size_t kFirstRead = std::size_t{4} << 10;
  // Samples beyond the buffer are left to the kernel from this many on.
  static constexpr std::uint64_t kKernelCopyFrom = std::uint64_t{64} << 10;

  // `capacity` must hold the longest chunk header with its bytes passed over.
  explicit MovieReader(ByteSource& src, std::size_t capacity = kDefaultCapacity);

  // Moves to the next "MOVI" and returns true, or returns false at the end of
  // the input. A signature is found wherever it starts, also right after a
  // stray "M".
  bool scanmovie();

  // Makes up to `n` bytes from the current position contiguous and returns
  // how many there are: fewer than `n` only at the end of the input.
  // `n` must not exceed the capacity.
  std::size_t peek(std::size_t n, const std::uint8_t*& p);

  // Passes over `n` bytes already peeked at.
  void advance(std::size_t n) { cur_ += n; }

  // Writes the next `n` bytes to `to` and returns how many there were:
  // fewer than `n` only at the end of the input.
  std::uint64_t copyto(ByteSink& to, std::uint64_t n);

  // Offset of the current position from the start of the input.
  std::uint64_t offset() const { return base_ + cur_; }
  // Offset of the first byte not yet read from the input.
  std::uint64_t held() const { return base_ + end_; }

 private:
  // Reads more after the bytes held; false when the input has ended.
  bool fill();
  // Moves the unread bytes to the front of the buffer.
  void compact();

  ByteSource& src_;
  std::unique_ptr<std::uint8_t[]> buf_;  // only bytes read into it are looked at
  std::size_t cap_;
  std::size_t cur_ = 0;     // next unread byte
  std::size_t end_ = 0;     // end of the bytes held
  std::uint64_t base_ = 0;  // input offset of buf_[0]
  std::size_t readsize_ = kFirstRead;
  bool kernelcopy_ = true;  // until the kernel refuses
  bool ended_ = false;
};

// Reads the header of the chunk whose signature `reader` stands at, and the
// bytes passed over after it. Returns "" with `head` filled and the reader at
// the first sample, or, leaving the reader where it was, why the chunk is
// not extracted.
std::string readmovhead(MovieReader& reader, MovHead& head);

}  // namespace kv1sndx

#endif
