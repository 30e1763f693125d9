// Writes the fuzzer's first inputs into a folder: small resource files of
// the kinds the tests build, each near some edge of the format.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discimage.h"
#include "resbuilder.h"

// Builds every seed in memory first, then writes them out in one loop as seed0, seed1 and so on.
// The resource images come from ResBuilder, and the local lambdas wrap such an image in a tar or
// zip or give a chunk header values of its own. Nothing is written until the whole list exists.
// Wrong usage returns 2, a failed write 1.
int main(int argc, char** argv) {
  using kv1sndx::testkit::Bytes;
  using kv1sndx::testkit::ChunkSpec;
  using kv1sndx::testkit::ramp;
  using kv1sndx::testkit::rawsectors;
  using kv1sndx::testkit::ResBuilder;
  if (argc != 2) {
    std::fputs("usage: mkseeds FOLDER\n", stderr);
    return 2;
  }
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  // Offset and length are set apart from the samples, so a header can disagree with the data
  // behind it.
  const auto chunkwith = [](Bytes samples, std::uint16_t offset, std::uint32_t length) {
    ChunkSpec c;
    c.samples = std::move(samples);
    c.dataoffset = offset;
    c.datalength = length;
    return c;
  };
  // A tar holding `data` as CDROM/DATA/CITALOG.RES, as ustar lays it out.
  const auto tar = [](const Bytes& data) {
    // Starting from zeros leaves each field not set below as NULs, and ends the name and the
    // numbers.
    Bytes h(512, 0);
    const std::string name = "CDROM/DATA/CITALOG.RES";
    std::copy(name.begin(), name.end(), h.begin());
    // Fills width - 1 digits from the right, zero-padded, and leaves the field's last byte alone:
    // 0644 in a width of 8 becomes "0000644" and the NUL already there.
    const auto octal = [&](std::size_t at, std::size_t width, std::uint64_t v) {
      for (std::size_t i = width - 1; i-- > 0; v >>= 3)
        h[at + i] = static_cast<std::uint8_t>('0' + (v & 7));
    };
    octal(100, 8, 0644);
    octal(124, 12, data.size());
    h[156] = '0';
    const std::string magic =
        "ustar\0"
        "00";
    std::copy(magic.begin(), magic.end(), h.begin() + 257);
    // A tar checksum is summed with its own field read as spaces, so this must come after every
    // other field is set and before the sum.
    std::fill(h.begin() + 148, h.begin() + 156, ' ');
    std::uint64_t sum = 0;
    for (const std::uint8_t b : h) sum += b;
    // Width 7 gives six digits and keeps two of the spaces after them; the largest sum, 512 * 255,
    // is 377000 in octal and still fits.
    octal(148, 7, sum);
    Bytes t = h;
    t.insert(t.end(), data.begin(), data.end());
    // Pads to a full 512-byte block, then adds the two zero blocks that end a tar: 700 bytes of
    // data make 1212 with the header, padded to 1536, 2560 in all.
    t.resize((t.size() + 511) / 512 * 512 + 1024, 0);
    return t;
  };
  // A zip storing `data` as CDROM/DATA/CITALOG.RES, its central entry
  // with the extra field `extra` (no checksum: the directory reader reads
  // none).
  const auto zip = [](const Bytes& data, const Bytes& extra) {
    const std::string name = "CDROM/DATA/CITALOG.RES";
    Bytes z;
    // Low byte first, as zip stores numbers: put(20, 2) appends 20, then 0.
    const auto put = [&](std::uint64_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) z.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(0x04034B50, 4);
    put(20, 2);
    // Flags, method, time and date; method 0 means stored, hence the same size twice below.
    put(0, 8);
    put(0, 4);
    put(data.size(), 4);
    put(data.size(), 4);
    put(name.size(), 2);
    put(0, 2);
    z.insert(z.end(), name.begin(), name.end());
    z.insert(z.end(), data.begin(), data.end());
    const std::size_t central = z.size();
    put(0x02014B50, 4);
    put(20, 2);
    put(20, 2);
    put(0, 8);
    put(0, 4);
    put(data.size(), 4);
    put(data.size(), 4);
    put(name.size(), 2);
    put(extra.size(), 2);
    put(0, 8);
    put(0, 4);
    put(0, 4);
    z.insert(z.end(), name.begin(), name.end());
    z.insert(z.end(), extra.begin(), extra.end());
    const std::size_t end = z.size();
    put(0x06054B50, 4);
    put(0, 4);
    put(1, 2);
    put(1, 2);
    put(end - central, 4);
    put(central, 4);
    put(0, 2);
    return z;
  };
  // Several seeds sit on either side of the limits slowscan in the extraction fuzzer applies:
  // offset 1029 is refused and 1030 taken, length 0x80000001 refused and 0x80000000 taken. A
  // length counts one more than the samples, so 31 suits ramp(30), while 1000 over ramp(300) runs
  // past the end of the input. A seed's place in the list is its file number, so inserting one
  // renames those after it.
  std::vector<Bytes> seeds = {
      ResBuilder().chunk(ramp(100)).image(),
      ResBuilder().raw("xM").chunk(ramp(10)).raw("MO").chunk(ramp(20)).raw("MOV").image(),
      ResBuilder().chunk(chunkwith(ramp(30), 1100, 31)).chunk(Bytes{}).image(),
      ResBuilder().chunk(chunkwith(ramp(30), 1029, 31)).chunk(ramp(5)).image(),
      ResBuilder().chunk(chunkwith(ramp(30), 1030, 0)).chunk(ramp(5)).image(),
      ResBuilder().chunk(chunkwith(ramp(30), 1030, 0x80000001U)).image(),
      ResBuilder().chunk(chunkwith(ramp(30), 1030, 0x80000000U)).image(),
      ResBuilder().chunk(chunkwith(ramp(300), 1030, 1000)).image(),
      ResBuilder().raw("MOVI").fill(600, 0).image(),
      ResBuilder().chunk(chunkwith(ramp(5), 3000, 6)).image(),
      ResBuilder().chunk(ResBuilder().chunk(ramp(8)).image()).image(),
      // A resource file as the raw sectors of a disc, and a CUE sheet.
      rawsectors(ResBuilder().chunk(ramp(3000)).image(), 1),
      rawsectors(ResBuilder().raw("MO").chunk(ramp(2100)).image(), 2),
      text("FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:02:00\r\n"),
      // The same packed by ECM, and a resource file in a tar.
      kv1sndx::testkit::ecmof(
          kv1sndx::testkit::withcodes(rawsectors(ResBuilder().chunk(ramp(3000)).image(), 1))),
      tar(ResBuilder().chunk(ramp(700)).image()),
      zip(ResBuilder().chunk(ramp(300)).image(), {}),
      zip(ResBuilder().chunk(ramp(300)).image(),
          Bytes{1, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}),
  };
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir / ("seed" + std::to_string(i)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()),
              static_cast<std::streamsize>(seeds[i].size()));
    // A failed open shows up here too, since writing to a failed stream does nothing; seeds
    // already written stay.
    if (!out) return 1;
  }
  return 0;
}
