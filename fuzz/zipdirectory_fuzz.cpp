// Fuzzes the zip central directory reader alone: whatever the bytes, it
// ends, reads nothing outside its buffers, and every stored entry's data
// it places lies within the archive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "memstorage.h"
#include "zipdirectory.h"

namespace {

void expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv1sndx::testkit::MemorySource in(kv1sndx::testkit::Bytes(data, data + size), 4096);
  try {
    const kv1sndx::ZipDirectory d = kv1sndx::zipdirectory(in);
    expect(!d.twodirectories || d.places.empty(), "two directories give no places");
    for (const kv1sndx::ZipPlace& p : d.places) {
      const std::int64_t start = kv1sndx::zipdatastart(in, p);
      if (start >= 0) {
        expect(static_cast<std::uint64_t>(start) + p.size <= size, "a place within the archive");
      }
    }
  } catch (const kv1sndx::ReadError&) {
  }
  return 0;
}
