// Writes the benchmark's input files, streaming, so that a large one costs
// no memory:
//   dense  FILE MIB   chunks of about 500 KiB with a few bytes between them
//   sparse FILE MIB   random bytes with no chunk in them
//   many   FILE N     N chunks of 3000 sample bytes
//   memory FILE MIB   one chunk of MIB MiB
//   tiny   FILE N     N chunks of one sample byte each
//   voice  FILE MIB   as dense, but the samples are like recorded speech
//                     (tones whose pitch and loudness move, a little
//                     noise, pauses), which packs as the game's do
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resbuilder.h"

namespace {

using kv1sndx::testkit::Bytes;

class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  void fill(Bytes& b) {
    for (std::size_t i = 0; i < b.size(); i += 8) {
      const std::uint64_t r = next();
      std::memcpy(b.data() + i, &r, std::min<std::size_t>(8, b.size() - i));
    }
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// Random filler must hold no signature, or the scan would find chunks in it.
void scrub(Bytes& b) {
  for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
    if (std::memcmp(&b[i], "MOVI", 4) == 0) b[i + 3] = 'X';
  }
}

class Out {
 public:
  explicit Out(const char* name) : f_(std::fopen(name, "wb")), name_(name) {
    if (f_ == nullptr) fail();
  }
  ~Out() {
    if (std::fclose(f_) != 0) fail();
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  Out(Out&&) = delete;
  Out& operator=(Out&&) = delete;
  void put(const Bytes& b) {
    if (std::fwrite(b.data(), 1, b.size(), f_) != b.size()) fail();
  }

 private:
  [[noreturn]] void fail() const {
    std::perror(name_);
    std::exit(1);
  }
  std::FILE* f_;
  const char* name_;
};

Bytes chunk(const Bytes& samples) { return kv1sndx::testkit::ResBuilder().chunk(samples).image(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: mkbench dense|sparse|many|memory|tiny|voice FILE SIZE\n", stderr);
    return 2;
  }
  const std::string kind = argv[1];
  const std::uint64_t size = std::strtoull(argv[3], nullptr, 10);
  const std::uint64_t mib = size << 20;
  Out out(argv[2]);
  Random rnd;
  if (kind == "dense") {
    Bytes samples;
    Bytes gap;
    for (std::uint64_t done = 0; done < mib;) {
      samples.resize(std::size_t{500} * 1024 + rnd.next() % 4096);
      gap.resize(rnd.next() % 300);
      rnd.fill(samples);
      rnd.fill(gap);
      scrub(gap);
      const Bytes c = chunk(samples);
      out.put(c);
      out.put(gap);
      done += c.size() + gap.size();
    }
  } else if (kind == "sparse") {
    Bytes block(1 << 20);
    for (std::uint64_t done = 0; done < mib; done += block.size()) {
      rnd.fill(block);
      scrub(block);
      out.put(block);
    }
  } else if (kind == "many") {
    Bytes samples(3000);
    Bytes gap;
    for (std::uint64_t i = 0; i < size; ++i) {
      rnd.fill(samples);
      gap.resize(rnd.next() % 64);
      rnd.fill(gap);
      scrub(gap);
      out.put(chunk(samples));
      out.put(gap);
    }
  } else if (kind == "memory") {
    kv1sndx::testkit::ChunkSpec one;
    one.datalength = static_cast<std::uint32_t>(mib + 1);
    out.put(kv1sndx::testkit::ResBuilder().chunk(one).image());
    Bytes block(1 << 20);
    for (std::uint64_t done = 0; done < mib; done += block.size()) {
      rnd.fill(block);
      out.put(block);
    }
  } else if (kind == "voice") {
    Bytes samples;
    double phase = 0;
    for (std::uint64_t done = 0; done < mib;) {
      samples.resize(std::size_t{40} * 1024 + rnd.next() % (std::size_t{400} * 1024));
      double pitch = 90 + static_cast<double>(rnd.next() % 160);  // Hz
      double loud = 0;
      for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i % 2205 == 0) {  // a new syllable every tenth of a second
          pitch =
              std::max(70.0, std::min(300.0, pitch + static_cast<double>(rnd.next() % 41) - 20));
          loud = rnd.next() % 5 == 0 ? 0 : 20 + static_cast<double>(rnd.next() % 80);
        }
        phase += 2 * 3.14159265358979 * pitch / 22050;
        const double wave =
            std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
        const double noise = static_cast<double>(rnd.next() % 9) - 4;
        samples[i] = static_cast<std::uint8_t>(std::lround(128 + loud * wave / 1.75 + noise));
      }
      const Bytes c = chunk(samples);
      out.put(c);
      done += c.size();
    }
  } else if (kind == "tiny") {
    Bytes sample(1);
    for (std::uint64_t i = 0; i < size; ++i) {
      rnd.fill(sample);
      out.put(chunk(sample));
    }
  } else {
    std::fputs("mkbench: unknown kind\n", stderr);
    return 2;
  }
  return 0;
}
