// The scan and the files it yields, run over inputs held in memory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KV1SNDX.h"
#include "consolelines.h"
#include "consolerun.h"
#include "expected.h"
#include "memstorage.h"
#include "moviereader.h"
#include "resbuilder.h"

namespace kv1sndx {
namespace {

using testkit::Bytes;
using testkit::ChunkSpec;
using testkit::MemoryStorage;
using testkit::ramp;
using testkit::ResBuilder;
using testkit::wav;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Callers pass an n within the block, since a larger n would make resize pad it with zeros instead
// of cutting it.
Bytes cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// Overwrites in place, so the length and every offset after the patch stay as they were. The patch
// has to fit inside b: std::copy checks no bound.
Bytes patched(Bytes b, std::size_t at, const std::string& s) {
  std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// A closing newline adds no empty entry and an empty string gives no entries, so the size of the
// result is the number of lines printed.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The storage lives here, not in extractinto, so that a test can set a quota, refuse a name or put
// an older file in place before the run and look at the files afterwards.
struct Outcome {
  bool complete = false;
  std::string out;
  std::string err;
  MemoryStorage storage;
};

void extractinto(Outcome& o, const Bytes& image, std::size_t maxread = SIZE_MAX,
                 bool looking = false) {
  o.storage.input(image, maxread).looking(looking);
  auto in = o.storage.openin("in.res");
  std::ostringstream out;
  std::ostringstream err;
  // The base "s" is what makes the outputs s1.wav, s2.wav and so on, while "in.res" is the name
  // the messages carry.
  o.complete = testkit::extract(*in, "in.res", "s", o.storage, out, err);
  o.out = out.str();
  o.err = err.str();
}

// Both lists are exact in number: a file or a stderr line beyond them fails the case, as does one
// too few.
struct ScanCase {
  const char* name;
  Bytes image;
  std::vector<Bytes> sounds;          // samples of s1.wav, s2.wav, ...
  std::vector<std::string> warnings;  // a piece of each stderr line, in order
};

// With the 1030 bytes ahead of its samples this makes a chunk of 1930 bytes, the figure behind the
// byte offsets expected further down.
const Bytes kA = ramp(900, 1);
// The MOVI in here would be taken for another chunk by a scan that did not step over the samples
// of the one it had found.
const Bytes kB = text("second sound, with MOVI and M inside its samples");
const Bytes kC = ramp(3000, 7);
// The cases that put a chunk across the end of the read buffer are worked out from this, so they
// follow the reader when its capacity changes.
constexpr std::size_t kCap = MovieReader::kDefaultCapacity;

// With no data length given the builder's own stands, the number of samples plus one. An explicit
// one lets a case declare a length that its samples do not bear out, and an offset of 1029 is one
// below the least that is accepted.
ChunkSpec chunkwith(const Bytes& samples, std::uint16_t dataoffset = 1030,
                    std::optional<std::uint32_t> datalength = std::nullopt) {
  ChunkSpec c;
  c.samples = samples;
  c.dataoffset = dataoffset;
  c.datalength = datalength;
  return c;
}

// A rejected header costs only its signature, not its 1030 bytes: in the case with data length 0
// the real chunk starts at byte 24, well within the header the false one would have had, and must
// still be found.
std::vector<ScanCase> scancases() {
  const Bytes one = ResBuilder().chunk(kA).image();
  const Bytes offset2000 = ResBuilder().chunk(chunkwith(kA, 2000)).image();
  // The numbers in the warnings follow from the layout. After kA's 1930 bytes, a signature and 500
  // more make 504 of 1030 header bytes; a cut at 1330 leaves 300 of 900 samples. At the buffer's
  // end, a fill of kCap - 2 splits the signature after "MO", kCap - 500 splits the header, and
  // kCap - 1100 leaves 70 sample bytes before the edge.
  return {
      {"empty input", {}, {}, {}},
      {"only near misses", text("MOV MOVE MO M OVI movi"), {}, {}},
      {"signature at the first byte", one, {kA}, {}},
      {"two chunks with bytes between",
       ResBuilder().raw("head").chunk(kA).raw("MOV M MO between").chunk(kB).raw("tail").image(),
       {kA, kB},
       {}},
      {"stray M before a chunk", ResBuilder().raw("M").chunk(kA).image(), {kA}, {}},
      {"stray MO before a chunk", ResBuilder().raw("MO").chunk(kA).image(), {kA}, {}},
      {"stray MOV before a chunk", ResBuilder().raw("MOV").chunk(kA).image(), {kA}, {}},
      {"signature inside samples is not a chunk",
       ResBuilder().chunk(kB).chunk(kA).image(),
       {kB, kA},
       {}},
      {"signature inside the header is not a chunk", patched(one, 100, "MOVI"), {kA}, {}},
      {"signature inside the bytes passed over is not a chunk",
       patched(offset2000, 1500, "MOVI"),
       {kA},
       {}},
      {"data offset past the header",
       ResBuilder().chunk(chunkwith(kA, 2000)).chunk(kB).image(),
       {kA, kB},
       {}},
      {"data length 1 gives an empty sound", ResBuilder().chunk(Bytes{}).image(), {Bytes{}}, {}},
      {"data length 256", ResBuilder().chunk(ramp(255)).image(), {ramp(255)}, {}},
      {"false signature with data length 0 before a real chunk",
       ResBuilder().raw("MOVI").fill(20, 0).chunk(kA).image(),
       {kA},
       {"byte 0: chunk passed by: impossible data length 0"}},
      {"false signature with a short data offset before a real chunk",
       ResBuilder().chunk(chunkwith(ramp(50), 1029)).chunk(kA).image(),
       {kA},
       {"byte 0: chunk passed by: impossible data offset 1029"}},
      {"data length above 2^31",
       ResBuilder().chunk(chunkwith(ramp(50), 1030, 0x80000001U)).chunk(kA).image(),
       {kA},
       {"impossible data length 2147483649"}},
      {"end of file inside a header",
       ResBuilder().chunk(kA).raw("MOVI").fill(500, 1).image(),
       {kA},
       {"byte 1930: end of file inside a chunk header (504 of 1030 bytes); chunk not extracted"}},
      {"end of file before the samples",
       cut(offset2000, 1500),
       {},
       {"byte 0: end of file before a chunk's samples (1500 of 2000 bytes up to them); chunk "
        "not extracted"}},
      {"end of file inside the samples",
       cut(one, 1030 + 300),
       {Bytes(kA.begin(), kA.begin() + 300)},
       {"byte 0: end of file inside a chunk's samples; s1.wav holds 300 of 900 sample bytes"}},
      {"signature across the end of the read buffer",
       ResBuilder().fill(kCap - 2, 0).chunk(kC).image(),
       {kC},
       {}},
      {"header across the end of the read buffer",
       ResBuilder().fill(kCap - 500, 0).chunk(chunkwith(kC, 5000)).chunk(kA).image(),
       {kC, kA},
       {}},
      {"signature inside samples that run on into the next read",
       ResBuilder().fill(kCap - 1100, 0).chunk(patched(kC, 2000, "MOVI")).chunk(kA).image(),
       {patched(kC, 2000, "MOVI"), kA},
       {}},
      {"chunk after a buffer of stray Ms",
       ResBuilder().fill(kCap + 3, 'M').chunk(kA).image(),
       {kA},
       {}},
  };
}

// The size of each read, and whether the source looks through each block
// for the reader beforehand.
class Scan : public testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(Scan, FindsEveryChunkOutsideOthers) {
  for (const ScanCase& c : scancases()) {
    SCOPED_TRACE(c.name);
    Outcome o;
    extractinto(o, c.image, std::get<0>(GetParam()), std::get<1>(GetParam()));
    // A rejected or cut-off chunk is a warning, not a failure, so every case counts as complete,
    // even those that yield no file.
    EXPECT_TRUE(o.complete);
    ASSERT_EQ(o.storage.files.size(), c.sounds.size());
    for (std::size_t i = 0; i < c.sounds.size(); ++i) {
      const std::string name = "s" + std::to_string(i + 1) + ".wav";
      // Asked before the lookup below, because operator[] would add an empty entry for a name that
      // is not there.
      ASSERT_EQ(o.storage.files.count(name), 1U) << name;
      EXPECT_EQ(o.storage.files[name], wav(c.sounds[i])) << name;
      // The right bytes are not enough: the storage must also have the file down as finished,
      // including one cut short by the end of the input.
      EXPECT_EQ(o.storage.finished.count(name), 1U) << name;
    }
    EXPECT_EQ(lines(o.out).size(), c.sounds.size());
    const std::vector<std::string> errs = lines(o.err);
    ASSERT_EQ(errs.size(), c.warnings.size()) << o.err;
    for (std::size_t i = 0; i < errs.size(); ++i) {
      // Searching with rfind from position 0 can match only at the start, so this is a test for
      // the prefix.
      EXPECT_EQ(errs[i].rfind("kv1sndx: in.res: byte ", 0), 0U) << errs[i];
      EXPECT_NE(errs[i].find(c.warnings[i]), std::string::npos) << errs[i];
    }
  }
}

// However the input arrives, a byte at a time or all at once, looked through
// or not, the result is the same.
INSTANTIATE_TEST_SUITE_P(ReadSizes, Scan,
                         testing::Combine(testing::Values(SIZE_MAX, 1, 7, 4096), testing::Bool()));

// The whole chunk is 1060 bytes, 1040 up to the samples and 20 of them, and n stops at 1059, so no
// pass sees it complete.
TEST(Scan, EveryCutPointOfAChunk) {
  const Bytes samples = ramp(20, 0x90);
  const Bytes image = ResBuilder().chunk(chunkwith(samples, 1040)).image();
  for (std::size_t n = 0; n < image.size(); ++n) {
    SCOPED_TRACE("input cut after " + std::to_string(n) + " bytes");
    Outcome o;
    // Reads of three bytes are shorter than the signature, so it has to be put together from more
    // than one read at every cut.
    extractinto(o, cut(image, n), 3);
    EXPECT_TRUE(o.complete);
    // Fewer than four bytes cannot hold a signature, so there is no chunk to warn about.
    if (n < 4) {
      EXPECT_TRUE(o.storage.files.empty());
      EXPECT_EQ(o.err, "");
    } else if (n < 1040) {
      EXPECT_TRUE(o.storage.files.empty());
      // From 4 to 1029 bytes the header itself is cut; from 1030 to 1039 it is whole but the
      // samples, at offset 1040, have not begun.
      EXPECT_NE(o.err.find(n < 1030 ? "inside a chunk header" : "before a chunk's samples"),
                std::string::npos)
          << o.err;
      EXPECT_EQ(o.out, "");
    } else {
      // A cut at 1040 still gives a file, with no samples in it; a cut at 1045 gives one with 5 of
      // 20.
      const Bytes got(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n - 1040));
      EXPECT_EQ(o.storage.files["s1.wav"], wav(got));
      EXPECT_NE(o.err.find("s1.wav holds " + std::to_string(got.size()) + " of 20 sample bytes"),
                std::string::npos)
          << o.err;
    }
  }
}

// Copying into a buffer a few bytes past a page boundary costs some
// processors four times as long, so every read the reader asks for lands on
// one, whatever the size of the reads.
TEST(Scan, EveryReadStartsOnAPageBoundary) {
  class Recording : public testkit::MemorySource {
   public:
    using MemorySource::MemorySource;
    std::size_t read(std::uint8_t* p, std::size_t n) override {
      starts.push_back(p);
      return MemorySource::read(p, n);
    }
    // Kept as addresses to compare, never to read through: the reader is gone by the time they are
    // checked.
    std::vector<const std::uint8_t*> starts;
  };
  // Long enough for several reads of either size.
  const Bytes image = ResBuilder()
                          .fill(2 * MovieReader::kDefaultCapacity + 100, 'x')
                          .chunk(chunkwith(ramp(5000, 1), 1030))
                          .image();
  // 1000 is smaller than a page and than a chunk header, so the alignment cannot come from the
  // capacity being a multiple of 4096.
  for (const std::size_t capacity : {std::size_t{1000}, MovieReader::kDefaultCapacity}) {
    SCOPED_TRACE(capacity);
    Recording src(image);
    {
      MovieReader reader(src, capacity);
      while (reader.scanmovie()) reader.advance(1);
    }
    // Without this the loop below would pass on an empty list, or on a first read alone, which
    // says nothing about the reads after it.
    ASSERT_GE(src.starts.size(), 3U);  // several reads
    for (const std::uint8_t* p : src.starts) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4096, 0U);
    }
  }
}

TEST(Extract, ProgressLinesGiveTheDeclaredKilobytes) {
  Outcome o;
  // The size counts samples, not the data length, and rounds down: 1023 samples have data length
  // 1024 and still show 0 KB, 1024 show 1, and 5000 show 4.
  extractinto(o, ResBuilder().chunk(ramp(1023)).chunk(ramp(1024)).chunk(ramp(5000)).image());
  EXPECT_EQ(o.out,
            "File: s1.wav   \tSize: 0 KB\n"
            "File: s2.wav   \tSize: 1 KB\n"
            "File: s3.wav   \tSize: 4 KB\n");
}

TEST(Extract, NumbersPast999GetAllTheirDigits) {
  ResBuilder res;
  // Each sound is a single byte, its index modulo 256, so a file under the wrong number shows:
  // s1000.wav has index 999 and holds 231, s1001.wav holds 232.
  for (int i = 0; i < 1001; ++i) res.chunk(Bytes{static_cast<std::uint8_t>(i)});
  Outcome o;
  extractinto(o, res.image());
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.storage.files.size(), 1001U);
  EXPECT_EQ(o.storage.files["s1000.wav"], wav(Bytes{static_cast<std::uint8_t>(999 % 256)}));
  EXPECT_EQ(o.storage.files["s1001.wav"], wav(Bytes{static_cast<std::uint8_t>(1000 % 256)}));
  EXPECT_NE(o.out.find("File: s1000.wav   \tSize: 0 KB\nFile: s1001.wav"), std::string::npos);
}

// The chunks start at bytes 0, 1930 and 5960. The long kC is second so that a quota or a read
// error can strike in the middle of s2.wav.
const Bytes kThree = ResBuilder().chunk(kA).chunk(kC).chunk(kB).image();

TEST(Failure, OutputThatCannotBeCreatedEndsTheRun) {
  Outcome o;
  // The third chunk could be written, but the run must not go on to it: s1.wav is the only file
  // left.
  o.storage.refuse("s2.wav");
  extractinto(o, kThree);
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out,
            "File: s1.wav   \tSize: 0 KB\n"
            "Couldn't open file \"s2.wav\" for output\n");
  EXPECT_EQ(o.err, "kv1sndx: s2.wav: cannot open for writing: Permission denied\n");
  EXPECT_EQ(o.storage.files.size(), 1U);
  EXPECT_EQ(o.storage.files["s1.wav"], wav(kA));
}

TEST(Failure, FullDiskRemovesTheFileItCreatedAndEndsTheRun) {
  Outcome o;
  // Room for s1.wav, a 44-byte head and 900 samples, then for the head of s2.wav and 1000 of its
  // 3000 samples, so the write fails part of the way through.
  o.storage.quota(44 + 900 + 44 + 1000);
  extractinto(o, kThree);
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.err,
            "kv1sndx: s2.wav: write error: No space left on device; incomplete file removed\n");
  EXPECT_EQ(o.storage.files.size(), 1U);
  EXPECT_EQ(o.storage.files["s1.wav"], wav(kA));
  EXPECT_EQ(lines(o.out).size(), 2U);  // no progress line for a third file
}

TEST(Failure, FullDiskEmptiesAFileThatWasThereBefore) {
  Outcome o;
  // Put there before the run, which is what sets this apart from the test above: a file the run
  // did not create is emptied, not removed.
  o.storage.files["s2.wav"] = text("an older s2.wav");
  // Ten bytes beyond s1.wav do not hold even the 44-byte head of s2.wav.
  o.storage.quota(44 + 900 + 10);
  extractinto(o, kThree);
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.err,
            "kv1sndx: s2.wav: write error: No space left on device; incomplete file left empty\n");
  EXPECT_EQ(o.storage.files["s2.wav"], Bytes{});
}

TEST(Failure, ReadErrorRemovesTheFileBeingWritten) {
  Outcome o;
  const std::uint64_t inside = 1930 + 1030 + 100;  // in the samples of the second chunk
  // Byte 3060 is 100 samples into the second chunk, whose samples start at 2960. Reads of 64 bytes
  // deliver data up to there, so s2.wav is already begun when the error comes.
  o.storage.input(kThree, 64, inside);
  auto in = o.storage.openin("in.res");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_FALSE(testkit::extract(*in, "in.res", "s", o.storage, out, err));
  EXPECT_EQ(err.str(), "kv1sndx: in.res: byte " + std::to_string(inside) +
                           ": read error: Input/output error; incomplete s2.wav removed\n");
  EXPECT_EQ(o.storage.files.size(), 1U);
  EXPECT_EQ(o.storage.files["s1.wav"], wav(kA));
}

TEST(Failure, ReadErrorWhileScanning) {
  Outcome o;
  // Byte 20 lies in the first chunk's header, before any output is opened, so the message ends at
  // the error and speaks of no file.
  o.storage.input(kThree, SIZE_MAX, 20);
  auto in = o.storage.openin("in.res");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_FALSE(testkit::extract(*in, "in.res", "s", o.storage, out, err));
  EXPECT_EQ(err.str(), "kv1sndx: in.res: byte 20: read error: Input/output error\n");
  EXPECT_TRUE(o.storage.files.empty());
}

}  // namespace
}  // namespace kv1sndx

namespace kv1sndx {
namespace {

// A hostile input of false signatures: a hundred warnings of one reason are
// shown, the rest only counted, and the real chunk after them still found.
TEST(Warnings, PastAHundredOfOneReasonOnlyTheCountIsShown) {
  ResBuilder res;
  // Each false signature takes 4 + 1026 = 1030 bytes, which puts the hundredth at 99 * 1030 =
  // 101970 and the real chunk at 257500.
  for (int i = 0; i < 250; ++i) res.raw("MOVI").fill(1026, 0);  // data length 0, each
  res.chunk(kA).raw("MOVI").fill(10, 0);                        // and one cut-off header
  Outcome o;
  extractinto(o, res.image());
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.storage.files["s1.wav"], wav(kA));
  const std::vector<std::string> errs = lines(o.err);
  // A hundred warnings, the notice that the rest are counted, the cut-off header and the closing
  // count.
  ASSERT_EQ(errs.size(), 103U) << o.err;
  EXPECT_EQ(errs[0], "kv1sndx: in.res: byte 0: chunk passed by: impossible data length 0");
  EXPECT_EQ(errs[99], "kv1sndx: in.res: byte 101970: chunk passed by: impossible data length 0");
  EXPECT_EQ(
      errs[100],
      "kv1sndx: in.res: more chunks not extracted for the same reason are counted, not shown");
  // The cut-off header is another reason with a count of its own, so it is shown in full though
  // the first reason has used up its hundred. It starts where the real chunk ends, 257500 + 1930.
  EXPECT_EQ(errs[101].rfind("kv1sndx: in.res: byte 259430: end of file inside a chunk header", 0),
            0U);
  // The count leaves out those already shown, 250 - 100, and comes last, once the whole input has
  // been read.
  EXPECT_EQ(errs[102], "kv1sndx: in.res: 150 more chunks passed by: impossible header values");
}

}  // namespace
}  // namespace kv1sndx
