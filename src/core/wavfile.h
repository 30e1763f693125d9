// The WAV files the tool writes: 8-bit PCM, one channel, 22050 samples a
// second, a 44-byte header and the sample bytes exactly as found.
#ifndef KV1SNDX_WAVFILE_H
#define KV1SNDX_WAVFILE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "streams.h"

namespace kv1sndx {

constexpr std::size_t kWavHeadSize = 44;
constexpr std::size_t kRiffSizeAt = 4;   // u32: file length - 8
constexpr std::size_t kDataSizeAt = 40;  // u32: sample bytes after the header
constexpr std::uint32_t kSampleRate = 22050;

using WavHeader = std::array<std::uint8_t, kWavHeadSize>;

// The header of a file holding `datasize` sample bytes.
WavHeader makeheader(std::uint32_t datasize);

// Writes the header for `datasize` sample bytes to `to`.
void writehead(ByteSink& to, std::uint32_t datasize);

// Rewrites both size fields (the RIFF size and the data size) of a file
// whose samples came out `datasize` bytes long after all.
void patchsizes(ByteSink& to, std::uint32_t datasize);

}  // namespace kv1sndx

#endif
