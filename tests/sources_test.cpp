// The readers of what users hold besides resource files: CUE sheets, raw
// sectors, and the names a disc gives its files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cuesheet.h"
#include "discimage.h"
#include "gamecopies.h"
#include "memstorage.h"
#include "rawsectors.h"
#include "resbuilder.h"
#include "resourcefinder.h"

namespace kv1sndx {
namespace {

using testkit::Bytes;

TEST(CueSheet, FindsTheDataTrackAndWhereItStarts) {
  // A row is checked in one of two ways: with a file name, the name, sector size and start are
  // compared and `why` is not looked at; without one, `why` is compared and the numbers are not.
  struct Case {
    std::string sheet;
    std::string file;  // "" where the sheet is refused
    std::size_t sector;
    std::uint64_t start;
    std::string why;
  };
  // A start is a byte in the track's own file: the time of INDEX 01 at 75 sectors a second, times
  // the sector size. So 00:02:00 is 150 sectors, which is byte 352,800 at 2,352 bytes a sector and
  // byte 307,200 at 2,048. The binary row gives its length, as a plain literal would end at its
  // first zero byte and lose the rest.
  const Case cases[] = {
      {"FILE \"Game (Disc 1).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n",
       "Game (Disc 1).bin", 2352, 0, ""},
      // Audio first; the data track in a file of its own, after a pregap.
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\n"
       "track 02 mode2/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n",
       "b.bin", 2352, 150 * 2352, ""},
      {"\xEF\xBB\xBF"
       "FILE \"x.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
       "x.iso", 2048, 0, ""},
      // A 2048-byte track after a pregap starts 2048 bytes a sector in.
      {"FILE x.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n", "x.iso",
       2048, 150 * 2048, ""},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "", 0, 0,
       "it lists no data track (MODE1/2352, MODE2/2352 or a 2048-byte mode)"},
      {"TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", "", 0, 0,
       "its data track comes before any FILE line"},
      {"FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:61:00\n", "", 0, 0,
       "'00:61:00' is no time of the form MM:SS:FF"},
      {"FILE \"a.bin BINARY\n", "", 0, 0, "a quoted name has no closing quote"},
      {"FILE a.bin BINARY\nTRACK 01 MODE1/2352\nTRACK 02 AUDIO\n", "", 0, 0,
       "its data track has no INDEX 01"},
      {std::string("MZ\0\0binary", 10), "", 0, 0, "it is no text"},
      // One digit for the index; lines that end in CR alone.
      {"FILE g.bin BINARY\rTRACK 1 MODE1/2352\rINDEX 1 00:02:00\r", "g.bin", 2352, 150 * 2352, ""},
      {"FILE g.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", "", 0, 0,
       "its data track is MODE2/2336, a form kv1sndx does not read (it reads MODE1/2352, "
       "MODE2/2352 and the 2048-byte modes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    if (c.file.empty()) {
      // Caught by hand because the message is compared too. An exception of another type is not
      // caught here and fails the test.
      try {
        datatrack(c.sheet);
        // Reached when the sheet was accepted. It records the failure without leaving the test, so
        // the remaining sheets are still tried.
        ADD_FAILURE() << "taken";
      } catch (const CueError& e) {
        EXPECT_EQ(std::string(e.what()), c.why);
      }
      continue;
    }
    const DataTrack t = datatrack(c.sheet);
    EXPECT_EQ(t.file, c.file);
    EXPECT_EQ(t.sector, c.sector);
    EXPECT_EQ(t.start, c.start);
  }
}

// The bytes of `in`, read `step` at a time.
Bytes readall(ByteSource& in, std::size_t step) {
  // A read may give fewer bytes than asked for, so just the `n` that came are appended. A read of
  // 0 is taken as the end.
  Bytes all;
  Bytes block(step);
  for (std::size_t n; (n = in.read(block.data(), block.size())) > 0;) {
    all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return all;
}

// User data of 10,340 bytes fills five sectors and 100 bytes of a sixth, so 12,288 bytes must come
// out, the last 1,948 of them zeros. The steps of 1, 777 and 65,536 bytes end reads inside a
// sector, across the edge of two, and past the end of everything.
TEST(RawSectors, HandOnTheUserDataOfEveryDataSector) {
  const Bytes user = testkit::ramp(5 * 2048 + 100, 9);  // the last sector cut short
  for (const int mode : {1, 2}) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{777}, std::size_t{65536}}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(step) + " at a time");
      // Source and reader are made anew in each round, as the round before read them to their end.
      testkit::MemorySource raw(testkit::rawsectors(user, mode), 1000);
      RawSectors sectors(raw);
      Bytes padded = user;
      padded.resize(6 * 2048, 0);  // the image's last sector is whole
      EXPECT_EQ(readall(sectors, step), padded);
    }
  }
}

// The image is mode 2, and each case changes a single byte of one sector, counted from 0: the
// submode byte at 18, the mode byte at 15, or a byte inside the sync pattern. The sector is
// replaced and not dropped, so what follows it keeps its place in the user data.
TEST(RawSectors, ADamagedSectorGivesZerosInItsPlaceAndIsNamed) {
  const Bytes user = testkit::ramp(4 * 2048, 1);
  const Bytes image = testkit::rawsectors(user, 2);
  struct Case {
    std::size_t at;  // the byte of the image changed
    std::uint8_t value;
    std::uint64_t sector;
    std::string why;
  };
  const Case cases[] = {
      {2 * 2352 + 18, 0x20, 2, "it holds no data: mode 2 form 2"},
      {1 * 2352 + 15, 0, 1, "it holds no data: mode 0"},
      {3 * 2352 + 5, 0, 3, "it has no sync pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bytes = image;
    bytes[c.at] = c.value;
    testkit::MemorySource raw(bytes, 3000);
    RawSectors sectors(raw);
    Bytes want = user;
    // Where the zeros go is counted in user data, not in the image: sector 2 covers bytes 4,096 to
    // 6,143 of what is read, though it starts at byte 4,704 of the image.
    std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(c.sector * 2048), 2048, 0);
    EXPECT_EQ(readall(sectors, 4096), want);
    // Has to stop the test if it fails: the lines after it take the first entry of the list, which
    // may then be empty.
    ASSERT_EQ(sectors.damagedcount(), 1U);
    EXPECT_EQ(sectors.damaged()[0].sector, c.sector);
    EXPECT_EQ(sectors.damaged()[0].why, c.why);
  }
}

// Runs with sectors of 2,352 bytes and with 96 bytes of subchannel after each, 2,448 in all.
// Places and length are those of the user data in both: 12,288 bytes, not the image's 14,112 or
// 14,688.
TEST(RawSectors, MoveToAnyByteOfTheUserData) {
  const Bytes user = testkit::ramp(6 * 2048, 5);
  for (const std::size_t subchannel : {std::size_t{0}, std::size_t{96}}) {
    testkit::MemorySource raw(testkit::rawsectors(user, 1, subchannel));
    raw.seekable(true);
    RawSectors sectors(raw, 2352 + subchannel);
    EXPECT_EQ(sectors.length(), static_cast<std::int64_t>(user.size()));
    // Each seek but the first comes after a read to the end, so it must also leave the end behind.
    // Byte 5,000 is byte 904 of sector 2, 0 goes back to the start, and 10,247 is 7 bytes into the
    // last sector, with 2,041 bytes left to read.
    for (const std::size_t to : {std::size_t{5000}, std::size_t{0}, std::size_t{2048 * 5 + 7}}) {
      ASSERT_TRUE(sectors.seek(to));
      EXPECT_EQ(readall(sectors, 1000),
                Bytes(user.begin() + static_cast<std::ptrdiff_t>(to), user.end()))
          << to;
    }
  }
}

TEST(DiscNames, AsAMountedDiscShowsThemAndWhichAreResourceFiles) {
  // A version after the semicolon is dropped if it is a number, and so is a dot left at the end;
  // "a;b" has no number there and stays. Names all in capitals become small letters, with or
  // without a version, while one of mixed case such as GerBark.res is kept as written.
  const std::pair<std::string, std::string> shown[] = {
      {"CITALOG.RES;1", "citalog.res"},
      {"GerBark.res", "GerBark.res"},
      {"README.;1", "readme"},
      {"FRNALOG.RES", "frnalog.res"},
      {"a;b", "a;b"},
      {"X1.RES;12", "x1.res"},
  };
  for (const auto& [leaf, name] : shown) EXPECT_EQ(mountedname(leaf), name) << leaf;
  // Capitals make no difference here, and the three letters in front need not be a known language:
  // xyzalog.res counts.
  for (const char* yes : {"citalog.res", "GERBARK.RES", "xyzalog.res", "FrnBark.Res"}) {
    EXPECT_TRUE(isresourcename(yes)) << yes;
  }
  // These miss by one thing each: the ending of the stem, something after .res, a digit among the
  // three letters, another extension, no letters in front, or a letter too many.
  for (const char* no :
       {"fonts.res", "citalog.res.bak", "c1talog.res", "ciTALOG.wav", "alog.res", "citalogs.res"}) {
    EXPECT_FALSE(isresourcename(no)) << no;
  }
}

TEST(GameCopies, TheGamesOwnPathAndTheCopyThatKeepsThePlainNames) {
  // The file must lie directly in DATA, itself directly in CDROM. Folders above those, either kind
  // of slash and any mix of capitals are allowed.
  for (const char* yes :
       {"CDROM/DATA/CITALOG.RES", "cdrom/Data/x.res", "disc/CDROM/DATA/x", "CD1\\CDROM\\DATA\\x"}) {
    EXPECT_TRUE(atgamepath(yes)) << yes;
  }
  // Folder names are compared whole, so MYCDROM and DATA2 do not count, and neither does a folder
  // between DATA and the file.
  for (const char* no : {"CITALOG.RES", "DATA/x", "MYCDROM/DATA/x", "CDROM/DATA2/x",
                         "CDROM/DATA/SUB/x", "CDROM/x"}) {
    EXPECT_FALSE(atgamepath(no)) << no;
  }
  // The copies of citalog.res in the order found, each at the game's path
  // or not: the game's copy told is the first of them, where another came
  // before it.
  struct Told : FoundResources {
    void found(const std::string& /*inname*/, const std::string& /*leaf*/,
               ByteSource& /*data*/) override {}
    void failed(const std::string& /*inname*/, const std::string& /*reason*/) override {}
    // Notes each call in order, so that a second one for the same name would show as an extra
    // entry.
    void gamecopy(const std::string& inname, const std::string& leaf) override {
      told.push_back(inname + " " + leaf);
    }
    std::vector<std::string> told;
  };
  // In {false, true} the game's copy c2 comes after c1, so it is told. In {true, false} and {true,
  // true} the game's copy is already the first, so there is nothing to tell. With {false, true,
  // true} c2 alone is told, not c3, and with {false, false} there is no game's copy at all.
  const std::pair<std::vector<bool>, std::vector<std::string>> orders[] = {
      {{false, true}, {"c2 citalog.res"}},       {{true, false}, {}},  {{true, true}, {}},
      {{false, true, true}, {"c2 citalog.res"}}, {{false, false}, {}},
  };
  for (const auto& [atgame, want] : orders) {
    Copies copies;
    for (std::size_t i = 0; i < atgame.size(); ++i) {
      copies.add("c" + std::to_string(i + 1), "citalog.res", atgame[i]);
    }
    // Added last and at the game's path. If names were not kept apart, the row {false, false}
    // would tell g1 as a game's copy found after others; as the first of its own name it must not
    // be told.
    copies.add("g1", "gerbark.res", true);  // another name's copies are its own
    Told t;
    copies.tell(t);
    EXPECT_EQ(t.told, want) << atgame.size() << " copies";
  }
}

}  // namespace
}  // namespace kv1sndx
