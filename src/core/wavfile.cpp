#include "wavfile.h"

#include <cstring>

#include "byteorder.h"

namespace kv1sndx {

namespace {

// "WAVE", the fmt chunk (8 + 16 bytes) and the data chunk's own 8 bytes.
constexpr std::uint32_t kRiffOverhead = 36;

void putcode(std::uint8_t* p, const char (&code)[5]) { std::memcpy(p, code, 4); }

}  // namespace

WavHeader makeheader(std::uint32_t datasize) {
  WavHeader h{};
  putcode(&h[0], "RIFF");
  writele32(&h[kRiffSizeAt], datasize + kRiffOverhead);
  putcode(&h[8], "WAVE");
  putcode(&h[12], "fmt ");
  writele32(&h[16], 16);           // length of the format block
  writele16(&h[20], 1);            // PCM
  writele16(&h[22], 1);            // channels
  writele32(&h[24], kSampleRate);  // samples per second
  writele32(&h[28], kSampleRate);  // bytes per second
  writele16(&h[32], 1);            // bytes per sample frame
  writele16(&h[34], 8);            // bits per sample
  putcode(&h[36], "data");
  writele32(&h[kDataSizeAt], datasize);
  return h;
}

void writehead(ByteSink& to, std::uint32_t datasize) {
  const WavHeader h = makeheader(datasize);
  to.write(h.data(), h.size());
}

void patchsizes(ByteSink& to, std::uint32_t datasize) {
  // Both fields and the unchanged bytes between them, in one write.
  const WavHeader h = makeheader(datasize);
  to.patch(kRiffSizeAt, &h[kRiffSizeAt], kDataSizeAt + 4 - kRiffSizeAt);
}

}  // namespace kv1sndx
