// Files on disk: gathering small writes, patching, giving up, the reasons
// for failures, and a file read ahead as memory is read.
#include "diskstorage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "KV1SNDX.h"
#include "consolelines.h"
#include "consolerun.h"
#include "memstorage.h"
#include "moviereader.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::ramp;
using testkit::readfile;
using testkit::ResBuilder;
using testkit::TempDir;
using testkit::writefile;

TEST(DiskFile, WritesEveryPieceInOrderAndPatches) {
  TempDir dir;
  DiskStorage disk;
  const fs::path name = dir.path() / "a.wav";
  const Bytes head = ramp(44, 0x10);
  const Bytes big = ramp(300000, 0x33);
  const Bytes small = ramp(5, 0xF0);
  auto out = disk.openout(name.string());
  out->write(head.data(), head.size());
  out->write(big.data(), big.size());
  out->write(small.data(), small.size());
  const std::uint8_t mark[] = {0xAA, 0xBB};
  out->patch(4, mark, 2);
  out->write(small.data(), small.size());
  out->finish();

  Bytes want = head;
  want.insert(want.end(), big.begin(), big.end());
  want.insert(want.end(), small.begin(), small.end());
  want.insert(want.end(), small.begin(), small.end());
  want[4] = 0xAA;
  want[5] = 0xBB;
  EXPECT_EQ(readfile(name), want);
}

TEST(DiskFile, DiscardKeepsWhatWasThereBefore) {
  TempDir dir;
  DiskStorage disk;
  const fs::path fresh = dir.path() / "fresh.wav";
  const fs::path older = dir.path() / "older.wav";
  writefile(older, Bytes(100, 7));
  const Bytes some = ramp(1000);
  for (const fs::path& p : {fresh, older}) {
    auto out = disk.openout(p.string());
    out->write(some.data(), some.size());
    const Discarded d = out->discard();
    EXPECT_TRUE(d.created);         // the new file, removed
    EXPECT_EQ(d.kept, p == older);  // and the earlier one kept
    EXPECT_EQ(d.failure, "");
  }
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(readfile(older), Bytes(100, 7));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "a hidden file is left";
  // Finished, the new file takes the earlier one's place.
  auto out = disk.openout(older.string());
  out->write(some.data(), some.size());
  out->finish();
  EXPECT_EQ(readfile(older), some);
}

TEST(DiskFile, OpenFailuresGiveTheSystemsReason) {
  TempDir dir;
  DiskStorage disk;
  fs::create_directory(dir.path() / "sub");
  // What the IoError that `open` throws says, or "" where it throws none.
  const auto reason = [](const std::function<void()>& open) -> std::string {
    try {
      open();
    } catch (const IoError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(reason([&] { disk.openin((dir.path() / "none").string()); }),
            "No such file or directory");
  EXPECT_EQ(reason([&] { disk.openout((dir.path() / "sub").string()); }), "Is a directory");
  EXPECT_EQ(reason([&] { disk.openout((dir.path() / "no" / "x.wav").string()); }),
            "No such file or directory");
}

// A file read ahead, block by block, by the reading thread and the run in
// turns, gives the same sounds as the same bytes in memory, with chunks and
// signatures across every block boundary, and a block's first signature
// across a boundary of 64 KiB inside it, where it may be read in pieces.
TEST(DiskFile, ReadingAheadGivesWhatMemoryGives) {
  constexpr std::size_t kCap = MovieReader::kDefaultCapacity;
  constexpr std::size_t k64 = std::size_t{64} << 10;
  ResBuilder image;
  const Bytes samples = ramp(3000, 3);
  for (std::size_t block = 1; block <= 6; ++block) {
    const std::size_t inside = (block - 1) * kCap + block * k64;
    image.fill(inside - image.image().size() - (block % 3 + 1), 'M');
    image.chunk(samples);
    image.fill(block * kCap - image.image().size() - block,
               'M');  // the signature across the boundary
    image.chunk(samples);
    image.raw("MOV");
  }
  image.chunk(ramp(3 * kCap, 9));  // samples through several blocks
  image.raw("MOVI");               // a header cut off by the end
  const Bytes bytes = image.image();

  testkit::MemoryStorage memory;
  memory.input(bytes);
  std::ostringstream memout;
  std::ostringstream memerr;
  ASSERT_TRUE(testkit::extract(*memory.openin("in.res"), "in.res", "s", memory, memout, memerr));
  ASSERT_EQ(memory.files.size(), 13U);

  TempDir dir;
  writefile(dir.path() / "in.res", bytes);
  for (int round = 0; round < 5; ++round) {  // the threads take turns differently each time
    DiskStorage disk;
    testkit::MemoryStorage got;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_TRUE(testkit::extract(*disk.openin((dir.path() / "in.res").string()), "in.res", "s", got,
                                 out, err));
    EXPECT_EQ(got.files, memory.files);
    EXPECT_EQ(out.str(), memout.str());
    EXPECT_EQ(err.str(), memerr.str());
  }
}

// Standard input that is a regular file is read from where its position
// stands, as a shell leaves it after reading a line of its own.
TEST(DiskFile, StandardInputIsReadFromItsPosition) {
  const Bytes sounds = ResBuilder().chunk(ramp(700, 5)).chunk(ramp(90, 1)).image();
  Bytes bytes = {'M', 'O', 'V', 'I', '\n'};  // not to be read
  bytes.insert(bytes.end(), sounds.begin(), sounds.end());
  TempDir dir;
  writefile(dir.path() / "in.res", bytes);

  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  const int fd = open((dir.path() / "in.res").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
  dup2(fd, 0);
  close(fd);
  DiskStorage disk;
  testkit::MemoryStorage got;
  std::ostringstream out;
  std::ostringstream err;
  const bool complete = testkit::extract(*disk.openstdin(), "-", "s", got, out, err);
  dup2(saved, 0);
  close(saved);

  testkit::MemoryStorage want;
  std::ostringstream wantout;
  std::ostringstream wanterr;
  want.input(sounds);
  ASSERT_TRUE(testkit::extract(*want.openin("-"), "-", "s", want, wantout, wanterr));
  EXPECT_TRUE(complete);
  EXPECT_EQ(got.files, want.files);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kv1sndx
