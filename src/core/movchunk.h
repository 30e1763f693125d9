// The layout of a movie chunk in a resource file: where its fields sit,
// what values a real chunk can hold, and how its signature is found.
#ifndef KV1SNDX_MOVCHUNK_H
#define KV1SNDX_MOVCHUNK_H

#include <cstddef>
#include <cstdint>

namespace kv1sndx {

// Layout of a chunk header; offsets count from the chunk's "M".
constexpr std::uint8_t kMovSignature[4] = {'M', 'O', 'V', 'I'};
constexpr std::size_t kDataLengthAt = 12;    // u32: sample count + 1
constexpr std::size_t kDataOffsetAt = 1028;  // u16: where the samples start
constexpr std::size_t kMovHeadSize = 1030;   // up to and including the data offset

// A data length above this makes a negative sample count.
constexpr std::uint32_t kMaxDataLength = std::uint32_t{1} << 31;

struct MovHead {
  std::uint32_t datalength = 0;
  std::uint16_t dataoffset = 0;

  // The number of sample bytes; meaningful once movheadproblem() is none.
  std::uint32_t movsize() const { return datalength - 1; }
};

// The fields of the first kMovHeadSize bytes of a chunk.
MovHead parsemovhead(const std::uint8_t* head);

// Why a header cannot describe a real chunk.
enum class HeadProblem {
  none,
  datalength,  // 0 (no sample count) or above kMaxDataLength
  dataoffset,  // the samples would start inside the header
};
HeadProblem movheadproblem(const MovHead& head);

// What reading a chunk's header found.
struct HeadRead {
  enum class Result {
    ok,          // the reader stands at the first sample
    cutheader,   // the input ends inside the header
    impossible,  // the header holds values no real chunk has (see problem)
    cutbefore,   // the input ends before the first sample
    kinds,       // how many there are: stays last
  };
  Result result = Result::ok;
  MovHead head;
  HeadProblem problem = HeadProblem::none;
  std::size_t have = 0;  // for a cut: the bytes there were ...
  std::size_t need = 0;  // ... of the bytes needed
};
constexpr auto kHeadResults = static_cast<std::size_t>(HeadRead::Result::kinds);

// The first "MOVI" wholly inside the `n` bytes at `p`, or nullptr.
const std::uint8_t* findsignature(const std::uint8_t* p, std::size_t n);

// How findsignature() looks: 64 places a step with AVX2 where the processor
// has it (chosen when the program starts), else the portable way (16 places
// a step with SSE2, or memchr). Every way finds the same; tests and the
// fuzz target force the portable one to check that.
enum class Search { wide, portable };
void choosesearch(Search s);
Search currentsearch();

}  // namespace kv1sndx

#endif
