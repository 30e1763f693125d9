// Fuzz target over the extraction: any bytes as the input file, the WAV
// files and warnings kept in memory, and the properties every run must keep.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "KV1SNDX.h"
#include "memstorage.h"

namespace {

using kv1sndx::testkit::Bytes;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

void expect(bool ok, const char* what) {
  if (!ok) broken(what);
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool equal(const std::uint8_t* p, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

// Where the sounds must come from, found the slow and obvious way: a byte at
// a time, each "MOVI" outside an extracted chunk starting one.
struct Expected {
  std::size_t from;
  std::size_t length;
};
std::vector<Expected> slowscan(const std::uint8_t* d, std::size_t n) {
  std::vector<Expected> found;
  std::size_t i = 0;
  while (i + 4 <= n) {
    if (!equal(d + i, "MOVI", 4) || i + 1030 > n) {
      ++i;
      continue;
    }
    const std::uint32_t length = le32(d + i + 12);
    const std::uint16_t offset = le16(d + i + 1028);
    if (length == 0 || length > 0x80000000U || offset < 1030 || i + offset > n) {
      i += 4;
      continue;
    }
    const std::size_t start = i + offset;
    const std::size_t have = std::min<std::size_t>(length - 1, n - start);
    found.push_back({start, have});
    i = start + have;
  }
  return found;
}

// A file the tool wrote must be an 8-bit mono 22050 Hz WAV whose two size
// fields agree with its length.
void checkwav(const Bytes& f) {
  expect(f.size() >= 44, "a file holds the whole header");
  const std::uint8_t* h = f.data();
  const auto samples = static_cast<std::uint32_t>(f.size() - 44);
  expect(equal(h, "RIFF", 4) && equal(h + 8, "WAVEfmt ", 8) && equal(h + 36, "data", 4),
         "chunk names");
  expect(le32(h + 4) == samples + 36, "RIFF size matches the file length");
  expect(le32(h + 40) == samples, "data size matches the file length");
  expect(le32(h + 16) == 16 && le16(h + 20) == 1 && le16(h + 22) == 1, "PCM, one channel");
  expect(le32(h + 24) == 22050 && le32(h + 28) == 22050, "22050 Hz");
  expect(le16(h + 32) == 1 && le16(h + 34) == 8, "8 bits a sample");
}

std::size_t countlines(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes arrive in reads of different sizes, as files and pipes give them.
  constexpr std::size_t kReadSizes[] = {SIZE_MAX, 13, 509, 4096};
  kv1sndx::testkit::MemoryStorage storage;
  storage.input(Bytes(data, data + size), kReadSizes[size % 4]);
  auto in = storage.openin("in.res");
  std::ostringstream out;
  std::ostringstream err;
  const bool complete = kv1sndx::extract(*in, "in.res", "s", storage, out, err);
  expect(complete, "a readable input is read to its end");

  const std::vector<Expected> want = slowscan(data, size);
  expect(storage.files.size() == want.size(), "one file for every chunk");
  expect(countlines(out.str()) == want.size(), "one progress line for every file");
  std::size_t laststart = 0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    const std::string name = "s" + std::to_string(k + 1) + ".wav";
    const auto f = storage.files.find(name);
    expect(f != storage.files.end(), "files are numbered from 1 without gaps");
    checkwav(f->second);
    expect(f->second.size() - 44 == want[k].length, "a file holds the chunk's samples");
    expect(want[k].from >= laststart, "samples come in the input's order");
    for (std::size_t j = 0; j < want[k].length; ++j) {
      if (f->second[44 + j] != data[want[k].from + j]) broken("samples are copied unchanged");
    }
    laststart = want[k].from + want[k].length;
  }
  const std::string e = err.str();
  std::size_t at = 0;
  while (at < e.size()) {
    expect(e.compare(at, 22, "kv1sndx: in.res: byte ") == 0, "warnings have one form");
    at = e.find('\n', at);
    expect(at != std::string::npos, "warnings are whole lines");
    ++at;
  }
  return 0;
}
