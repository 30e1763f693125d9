// Files on disk: gathering small writes, patching, giving up.
#include <gtest/gtest.h>

#include <filesystem>

#include "diskfile.h"
#include "memstorage.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::ramp;
using testkit::readfile;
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
  // The patch falls inside the first piece, after 300049 bytes (44 + 300000 + 5) have been given
  // to write. The next write must still append at offset 300049, not go on from offset 6 where the
  // patch ended.
  out->patch(4, mark, 2);
  out->write(small.data(), small.size());
  out->finish();

  Bytes want = head;
  want.insert(want.end(), big.begin(), big.end());
  want.insert(want.end(), small.begin(), small.end());
  want.insert(want.end(), small.begin(), small.end());
  // The patch overwrites bytes 4 and 5 in place, so the length stays 300054.
  want[4] = 0xAA;
  want[5] = 0xBB;
  EXPECT_EQ(readfile(name), want);
}

TEST(DiskFile, DiscardRemovesOnlyWhatTheRunCreated) {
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
    EXPECT_EQ(d.created, p == fresh);  // removed, or else left empty
    EXPECT_EQ(d.failure, "");
  }
  EXPECT_FALSE(fs::exists(fresh));
  // Asserted, because file_size throws if the file is missing. Neither the 100 old bytes nor the
  // 1000 written ones may remain.
  ASSERT_TRUE(fs::exists(older));
  EXPECT_EQ(fs::file_size(older), 0U);
}

TEST(DiskFile, OpenFailuresGiveTheSystemsReason) {
  TempDir dir;
  DiskStorage disk;
  fs::create_directory(dir.path() / "sub");
  // EXPECT_THROW checks only the type and swallows the exception, so the text is compared in an
  // inner catch, which throws it again for the macro to see.
  EXPECT_THROW(
      {
        try {
          disk.openin((dir.path() / "none").string());
        } catch (const IoError& e) {
          EXPECT_STREQ(e.what(), "No such file or directory");
          throw;
        }
      },
      IoError);
  // A folder cannot be opened as an output file, and below, a missing parent folder is an error
  // rather than being created.
  EXPECT_THROW(disk.openout((dir.path() / "sub").string()), IoError);
  EXPECT_THROW(disk.openout((dir.path() / "no" / "x.wav").string()), IoError);
}

}  // namespace
}  // namespace kv1sndx
