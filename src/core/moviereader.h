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

// A forward-only reader over a ByteSource, through the source's own window
// (a file read ahead) or a plain one, whose buffers are of fixed size, so
// that no length read from the input decides how much memory is used.
class MovieReader {
 public:
  // Reads of this size measured fastest with the next reads going on beside
  // the work (smaller ones cost more in handing over than they gain).
  static constexpr std::size_t kDefaultCapacity = std::size_t{512} << 10;

  // `capacity` is the size of each read.
  explicit MovieReader(ByteSource& src, std::size_t capacity = kDefaultCapacity);

  // Moves to the next "MOVI" and returns true, or returns false at the end of
  // the input. A signature is found wherever it starts, also right after a
  // stray "M".
  bool scanmovie();

  // Makes up to `n` bytes from the current position contiguous and returns
  // how many there are: fewer than `n` only at the end of the input.
  // `n` must not exceed ByteWindow::kMaxKeep.
  std::size_t peek(std::size_t n, const std::uint8_t*& p);

  // Passes over `n` bytes already peeked at.
  void advance(std::size_t n) { win_->consume(n); }

  // Writes the next `n` bytes to `to` and returns how many there were:
  // fewer than `n` only at the end of the input.
  std::uint64_t copyto(ByteSink& to, std::uint64_t n);

  // Offset of the current position from the start of the input.
  std::uint64_t offset() const { return win_->offset(); }
  // Offset of the first byte not yet read from the input.
  std::uint64_t readsofar() const { return win_->readsofar(); }
  // How many bytes from the current position are read already.
  std::size_t inbuffer() const {
    const std::uint8_t* p = nullptr;
    return win_->held(p);
  }

 private:
  // The first signature from the current position on in the bytes held.
  const std::uint8_t* search() const;

  std::unique_ptr<ByteWindow> win_;
};

// Reads the header of the chunk whose signature `reader` stands at, and the
// bytes passed over after it. Unless the result is ok the reader stays where
// it was and the chunk is not extracted.
HeadRead readmovhead(MovieReader& reader);

}  // namespace kv1sndx

#endif
