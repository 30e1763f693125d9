// The run's events as values, as the page reads them: where each recording
// lies in its input, and the clash rule between the inputs of one batch;
// and the line buffer a dying run writes out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "KV1SNDX.h"
#include "clashes.h"
#include "linebuffer.h"
#include "memstorage.h"
#include "resbuilder.h"
#include "wavfile.h"

namespace kv1sndx {
namespace {

using testkit::Bytes;
using testkit::ChunkSpec;
using testkit::MemoryStorage;
using testkit::ramp;
using testkit::ResBuilder;

// Every event of a run, kept.
struct Kept : Observer {
  std::vector<Recording> recordings;
  std::vector<Failure> failures;
  void written(const Recording& r) override { recordings.push_back(r); }
  void failed(const Failure& f) override { failures.push_back(f); }
};

TEST(Events, EachRecordingSaysWhereItsSamplesLieInTheInput) {
  // Chunks after bytes of other kinds, one with its samples further on
  // (data offset 1100), one whose data length declares fewer samples than
  // follow it: the WAV holds data length - 1 of them.
  ResBuilder b;
  b.raw("header bytes");
  struct Want {
    std::uint64_t offset, samplesat, samples;
  };
  std::vector<Want> want;
  const auto add = [&](const ChunkSpec& c, std::uint64_t samples) {
    const std::uint64_t start = b.size();
    b.chunk(c);
    want.push_back({start, b.size() - c.samples.size(), samples});
  };
  ChunkSpec plain;
  plain.samples = ramp(300, 7);
  add(plain, 300);
  b.raw("between");
  ChunkSpec later;
  later.samples = ramp(50, 1);
  later.dataoffset = 1100;
  add(later, 50);
  ChunkSpec shorter;
  shorter.samples = ramp(20, 90);
  shorter.datalength = 11;  // ten samples, the other ten are not its own
  add(shorter, 10);

  MemoryStorage storage;
  storage.input(b.image());
  Kept kept;
  const auto in = storage.openin("in.res");
  ASSERT_TRUE(kv1sndx::Run(*in, "s", storage, kept).readtoend());
  ASSERT_EQ(kept.recordings.size(), want.size());
  const Bytes& image = b.image();
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Recording& r = kept.recordings[i];
    SCOPED_TRACE("recording " + std::to_string(i + 1));
    EXPECT_EQ(r.number, i + 1);
    EXPECT_EQ(r.offset, want[i].offset);
    EXPECT_EQ(r.samplesat, want[i].samplesat);
    EXPECT_EQ(r.samples, want[i].samples);
    EXPECT_EQ(r.declared, want[i].samples);
    const Bytes& wav = storage.files.at(r.file);
    ASSERT_EQ(wav.size(), kWavHeadSize + r.samples);
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(r.samplesat);
    EXPECT_TRUE(std::equal(wav.begin() + kWavHeadSize, wav.end(), from));
  }
}

TEST(Events, ALaterInputStopsAtTheFirstSoundOfAnEarlierOne) {
  // The earlier input's base is "x"; the later one's "x1" writes x11.wav,
  // x12.wav, ..., which are the earlier one's where it wrote that many.
  struct Case {
    std::uint64_t earlier;  // sounds the earlier input wrote
    const char* base;       // the later one's base
    std::uint64_t stopsat;  // the later one's sound that would replace one, or 0
    std::uint64_t theirs;   // and the earlier one's sound it is
  };
  const Case cases[] = {
      {10, "x1", 0, 0},   // x11.wav is no sound of x's: it wrote x1 to x10
      {11, "x1", 1, 11},  // x11.wav is its last
      {12, "x1", 1, 11}, {110, "x1", 1, 11}, {9, "x1", 0, 0},
      {11, "x2", 0, 0},  {120, "x2", 1, 21}, {5, "x", 1, 1},  // the same base
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " sounds, then " + c.base);
    Clashes earlier;
    earlier.add({"x", "first.res", c.earlier});
    MemoryStorage storage;
    ResBuilder b;
    for (int i = 0; i < 3; ++i) b.chunk(ramp(10, 3));
    storage.input(b.image());
    Kept kept;
    const auto in = storage.openin("in.res");
    const std::string base = c.base;  // the run keeps a reference to it
    kv1sndx::Run run(*in, base, storage, kept);
    const Clashes::Taken taken = earlier.before(base);
    run.avoid(taken);
    EXPECT_EQ(run.readtoend(), c.stopsat == 0);
    if (c.stopsat == 0) {
      EXPECT_TRUE(kept.failures.empty());
      EXPECT_EQ(kept.recordings.size(), 3U);
      continue;
    }
    ASSERT_EQ(kept.failures.size(), 1U);
    const Failure& f = kept.failures[0];
    EXPECT_EQ(f.kind, Failure::Kind::clash);
    EXPECT_EQ(f.number, c.stopsat);
    EXPECT_EQ(f.theirs, c.theirs);
    EXPECT_EQ(f.earlier, "first.res");
    EXPECT_EQ(kept.recordings.size(), c.stopsat - 1);
    EXPECT_EQ(storage.files.count(outputname(base, c.stopsat)), 0U);
  }
}

TEST(LineBuffer, ADyingRunWritesOutWholeLinesAlone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    LineBuffer lines(fds[1], false);
    std::ostream out(&lines);
    out << "File: s1.wav   \tSize: 0 KB\n"
        << "File: s2.wav" << std::flush;
    // The flush wrote both; what comes after it is held until a signal.
    out << "   \tSize: 0 KB\nFile: s3.wav   \tSize";
    LineBuffer::writeoutlines();
    std::string got(256, '\0');
    const ssize_t n = read(fds[0], got.data(), got.size());
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, "File: s1.wav   \tSize: 0 KB\nFile: s2.wav   \tSize: 0 KB\n");
    // The rest goes out as the buffer closes, into the pipe, unread.
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kv1sndx
