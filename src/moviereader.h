// Reading a resource file in one forward pass: finding each chunk, reading
// its header, and handing on its sample bytes.
#ifndef KV1SNDX_MOVIEREADER_H
#define KV1SNDX_MOVIEREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fileio.h"
#include "movchunk.h"

namespace kv1sndx {

// A forward-only reader over a ByteSource with a buffer of fixed size, so
// that no length read from the input decides how much memory is used.
class MovieReader {
 public:
  // Reads of this size measured fastest, for long sounds and long stretches
  // without chunks alike, on tmpfs and on ext4.
  static constexpr std::size_t kDefaultCapacity = std::size_t{256} << 10;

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
  std::uint64_t readsofar() const { return base_ + end_; }
  // How many bytes from the current position are read already.
  std::size_t inbuffer() const { return end_ - cur_; }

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
  bool ended_ = false;
};

// What reading a chunk's header found.
struct HeadRead {
  enum class Result {
    ok,          // the reader stands at the first sample
    cutheader,   // the input ends inside the header
    impossible,  // the header holds values no real chunk has (see problem)
    cutbefore,   // the input ends before the first sample
  };
  Result result = Result::ok;
  MovHead head;
  HeadProblem problem = HeadProblem::none;
  std::size_t have = 0;  // for a cut: the bytes there were ...
  std::size_t need = 0;  // ... of the bytes needed
};

// Reads the header of the chunk whose signature `reader` stands at, and the
// bytes passed over after it. Unless the result is ok the reader stays where
// it was and the chunk is not extracted.
HeadRead readmovhead(MovieReader& reader);

}  // namespace kv1sndx

#endif
