// Writes a small resource file for trying the tool out: four movie chunks of
// synthesized tones among other bytes, one of them starting right after a
// stray "M".
#include <cstdio>
#include <iostream>

#include "resbuilder.h"

int main(int argc, char** argv) {
  using kv1sndx::testkit::ResBuilder;
  using kv1sndx::testkit::tone;
  if (argc != 2) {
    std::cerr << "usage: mksample FILE\n";
    return 2;
  }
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

  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const auto& image = res.image();
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (std::fclose(f) != 0 || !ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
