// Writes a small resource file for trying the tool out: four movie chunks of
// synthesized tones among other bytes, one of them starting right after a
// stray "M". With --faults, also a false signature the tool passes by and a
// last recording cut off by the end of the file:
//   mksample [--faults] FILE
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "resbuilder.h"

namespace {

// A tone that swells and fades, as a spoken syllable does, so that its
// waveform shows a shape.
kv1sndx::testkit::Bytes tone(std::size_t n, double hz) {
  kv1sndx::testkit::Bytes b = kv1sndx::testkit::tone(n, hz);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const double swell = std::sin(3.141592653589793 * t) * (0.55 + 0.45 * std::sin(18.0 * t));
    b[i] = static_cast<std::uint8_t>(std::lround(128.0 + (b[i] - 128.0) * swell));
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  using kv1sndx::testkit::ResBuilder;
  const bool faults = argc == 3 && std::string(argv[1]) == "--faults";
  if (argc != 2 && !faults) {
    std::cerr << "usage: mksample [--faults] FILE\n";
    return 2;
  }
  const char* path = argv[argc - 1];
  ResBuilder res;
  res.raw("RESOURCE FILE MADE BY MKSAMPLE\n").fill(300, 0);
  res.chunk(tone(22050 / 2, 440.0));  // half a second of A
  res.raw("between the chunks: MOV, MOVE, MO and M are no signatures");
  res.chunk(tone(22050 / 4, 660.0));
  res.raw("M");  // the next chunk starts right after this stray M
  kv1sndx::testkit::ChunkSpec offset;
  offset.samples = tone(22050, 330.0);
  offset.dataoffset = 1100;  // 70 bytes passed over before the samples
  res.chunk(offset);
  res.fill(1000, 0x80);
  res.chunk(tone(800, 880.0));  // under 1 KB
  res.raw("END");
  if (faults) {
    res.raw("MOVI").fill(1100, 0);  // data length 0: no real chunk
    res.chunk(tone(4000, 550.0));
  }
  kv1sndx::testkit::Bytes image = res.image();
  if (faults) image.resize(image.size() - 1500);  // the last one is cut off

  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::perror(path);
    return 1;
  }
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (std::fclose(f) != 0 || !ok) {
    std::perror(path);
    return 1;
  }
  return 0;
}
