// Reading a resource file in one forward pass: finding each chunk, reading
// its header, and handing on its sample bytes.
#ifndef KV1SNDX_MOVIEREADER_H
#define KV1SNDX_MOVIEREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "movchunk.h"
#include "streams.h"

namespace kv1sndx {

// A forward-only reader over a ByteSource with buffers of fixed size, so
// that no length read from the input decides how much memory is used: the
// run works in one while the source reads the next blocks into the others.
class MovieReader {
 public:
  // Reads of this size measured fastest with the next reads going on beside
  // the work (smaller ones cost more in handing over than they gain).
  static constexpr std::size_t kDefaultCapacity = std::size_t{512} << 10;

  // `capacity` is the size of each read.
  explicit MovieReader(ByteSource& src, std::size_t capacity = kDefaultCapacity);
  ~MovieReader();
  MovieReader(const MovieReader&) = delete;
  MovieReader& operator=(const MovieReader&) = delete;
  MovieReader(MovieReader&&) = delete;
  MovieReader& operator=(MovieReader&&) = delete;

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
  // Moves on to the buffer the next block was read into, with the bytes not
  // yet used in front of it; false when the input has ended.
  bool fill();
  // The first signature from the current position on in the bytes held.
  const std::uint8_t* search() const;

  // Room in front of each buffer's read for the bytes not yet used when it
  // takes over: never more than the longest peek().
  static constexpr std::size_t kFront = std::size_t{64} << 10;

  // The buffer worked in, and those handed to the source for the blocks to come.
  static constexpr std::size_t kBuffers = ByteSource::kMaxAhead + 1;
  // found_ when the source did not look through the block.
  static constexpr std::size_t kUnlooked = static_cast<std::size_t>(-1);

  ByteSource& src_;
  std::size_t cap_;
  // Every read lands on a page boundary (kFront is a whole number of
  // pages), as the file's pages it comes from start on one: a copy whose
  // destination stands 1 to 31 bytes further into its page than its source
  // does takes some processors four times as long.
  static constexpr std::size_t kAlign = 4096;
  static_assert(kFront % kAlign == 0, "reads must start on a page boundary");

  // Only bytes read into them are looked at.
  std::unique_ptr<std::uint8_t[]> mem_[kBuffers];
  std::uint8_t* bufs_[kBuffers] = {};  // in mem_, page-aligned
  std::uint8_t* buf_;                  // the one worked in
  std::size_t cur_ = kFront;           // next unread byte
  std::size_t end_ = kFront;           // end of the bytes held
  std::uint64_t base_ = 0;             // input offset of buf_[0], as if it were there
  std::size_t handed_ = 0;             // buffers the source holds
  bool ended_ = false;
  // Where the source's look found the first signature in the block that
  // starts at kFront (end_ for none), or kUnlooked.
  std::size_t found_ = kUnlooked;
};

// Reads the header of the chunk whose signature `reader` stands at, and the
// bytes passed over after it. Unless the result is ok the reader stays where
// it was and the chunk is not extracted.
HeadRead readmovhead(MovieReader& reader);

}  // namespace kv1sndx

#endif
