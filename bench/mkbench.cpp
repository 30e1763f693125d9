// Writes the benchmark's input files, streaming, so that a large one costs
// no memory:
//   dense  FILE MIB   chunks of about 500 KiB with a few bytes between them
//   sparse FILE MIB   random bytes with no chunk in them
//   many   FILE N     N chunks of 3000 sample bytes
//   memory FILE MIB   one chunk of MIB MiB
//   tiny   FILE N     N chunks of one sample byte each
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
    std::fputs("usage: mkbench dense|sparse|many|memory|tiny FILE SIZE\n", stderr);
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
