// Straight from what users hold: the disc as a folder, its image in each
// form and the archives it comes in, through the built tool, against
// extracting the resource files copied out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "discimage.h"
#include "infolder.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using namespace testkit;  // the fixtures, the runner, the disc images

// The tool run in `dir` with the arguments `args`.
ToolRun run(const fs::path& dir, const std::vector<std::string>& args) {
  ToolOptions o;
  o.args = args;
  return runtool(dir, o);
}

// Every occurrence of `from` in `s` as `to`.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The files of `folder`, by name, with their bytes.
std::vector<std::pair<std::string, Bytes>> contents(const fs::path& folder) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), readfile(e.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The game's disc as a tree of files: two language resource files (one
// whose last sound the disc cuts short, for a warning), another .res
// file, and files that are none.
class Disc : public InFolder {
 protected:
  const Bytes citalog = ResBuilder().raw("LOG").chunk(kA).raw("between").chunk(kB).image();
  const Bytes gerbark = [] {
    ChunkSpec cut;
    cut.samples = kC;
    cut.datalength = 4001;
    return ResBuilder().chunk(kB).raw("MOVE").chunk(cut).image();
  }();

  void SetUp() override {
    for (const char* program : {"xorriso", "bsdtar"}) {
      if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    fs::create_directories(at("tree/CDROM/DATA"));
    fs::create_directories(at("tree/DOCS"));
    writefile(at("tree/CDROM/DATA/CITALOG.RES"), citalog);
    writefile(at("tree/CDROM/DATA/GERBARK.RES"), gerbark);
    writefile(at("tree/CDROM/DATA/FONTS.RES"), Bytes(3000, 7));
    writefile(at("tree/DOCS/README.TXT"), Bytes(100, 'x'));
    ASSERT_TRUE(makeiso(at("tree"), at("game.iso")));
    iso = readfile(at("game.iso"));
    // What the disc's files give copied out, named as a mounted disc shows them.
    fs::create_directories(at("copied"));
    writefile(at("copied/citalog.res"), citalog);
    writefile(at("copied/gerbark.res"), gerbark);
    reference = run(at("copied"), {"-d", "out", "citalog.res", "gerbark.res"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    expected = contents(at("copied/out"));
    ASSERT_EQ(expected.size(), 4U);
  }

  // The copied-out run's lines as those of a run whose sounds go to
  // `folder` and whose resource files messages call `prefix` + their path.
  std::string lines(const std::string& text, const std::string& folder, const std::string& prefix,
                    const std::string& path = "CDROM/DATA/") const {
    std::string s = replaced(text, "out/", folder + "/");
    s = replaced(s, "kv1sndx: citalog.res:", "kv1sndx: " + prefix + path + "CITALOG.RES:");
    return replaced(s, "kv1sndx: gerbark.res:", "kv1sndx: " + prefix + path + "GERBARK.RES:");
  }

  // The disc as STEM.bin, raw sectors in `mode`, and its sheet STEM.cue.
  void bincue(const std::string& stem, int mode) const {
    writefile(at(stem + ".bin"), rawsectors(iso, mode));
    const std::string cue = cuesheet(stem + ".bin", mode, iso.size() / 2048);
    writefile(at(stem + ".cue"), Bytes(cue.begin(), cue.end()));
  }

  Bytes iso;
  ToolRun reference;
  std::vector<std::pair<std::string, Bytes>> expected;
};

TEST_F(Disc, EveryFormGivesTheFilesOfTheCopiedOutResourceFiles) {
  struct Case {
    const char* what;
    std::function<void()> make;  // makes the input in the test's folder
    std::string input;
    std::string folder;  // where the sounds go
    std::string prefix;  // how messages name a resource file: prefix + its path
    std::string path = "CDROM/DATA/";
  };
  const Case cases[] = {
      {"the disc as a folder",
       [&] {
         fs::create_directories(at("media"));
         fs::rename(at("tree"), at("media/cdrom"));
       },
       "media/cdrom", "cdrom", "media/cdrom/"},
      {"an ISO image", [] {}, "game.iso", "game", "game.iso:"},
      {"a BIN/CUE pair, mode 1", [&] { bincue("game", 1); }, "game.cue", "game", "game.cue:"},
      {"a BIN/CUE pair, mode 2 form 1", [&] { bincue("disc two", 2); }, "disc two.cue", "disc two",
       "disc two.cue:"},
      {"the BIN alone", [&] { writefile(at("dump.bin"), rawsectors(iso, 1)); }, "dump.bin", "dump",
       "dump.bin:"},
      {"an ISO in a zip",
       [&] { ASSERT_TRUE(shell(dir.path(), "bsdtar -a -cf game.zip game.iso")); }, "game.zip",
       "game", "game.zip:game.iso:"},
      {"a BIN/CUE pair in a 7z",
       [&] {
         bincue("game", 1);
         ASSERT_TRUE(shell(dir.path(), "bsdtar --format 7zip -cf backup.7z game.cue game.bin"));
       },
       "backup.7z", "backup", "backup.7z:game.bin:"},
      {"resource files in a zip",
       [&] { ASSERT_TRUE(shell(at("tree/CDROM"), "bsdtar -a -cf ../../logs.zip DATA")); },
       "logs.zip", "logs", "logs.zip:", "DATA/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const ToolRun r = run(dir.path(), {c.input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines(reference.out, c.folder, c.prefix, c.path));
    EXPECT_EQ(r.err, lines(reference.err, c.folder, c.prefix, c.path));
    EXPECT_EQ(contents(at(c.folder)), expected);
    fs::remove_all(at(c.folder));
    if (fs::exists(at("media/cdrom"))) fs::rename(at("media/cdrom"), at("tree"));
  }
}

TEST_F(Disc, AListNamesEachResourceFileFoundThenItsRecordings) {
  bincue("game", 1);
  const ToolRun listed = run(at("copied"), {"-l", "-d", "out", "citalog.res", "gerbark.res"});
  const ToolRun r = run(dir.path(), {"--list", "game.cue"});
  EXPECT_EQ(r.status, 0);
  // Each listing as the copied-out file's, after a line naming it.
  std::string want = lines(listed.out, "game", "game.cue:");
  want = replaced(want, "citalog.res: ", "game.cue:CDROM/DATA/CITALOG.RES: ");
  want = replaced(want, "gerbark.res: ", "game.cue:CDROM/DATA/GERBARK.RES: ");
  const std::size_t second = want.find("     #", 1);
  ASSERT_NE(second, std::string::npos);
  want = "game.cue:CDROM/DATA/CITALOG.RES\n" + want.substr(0, second) +
         "game.cue:CDROM/DATA/GERBARK.RES\n" + want.substr(second);
  EXPECT_EQ(r.out, want);
  EXPECT_FALSE(fs::exists(at("game"))) << "a list writes nothing";
}

TEST_F(Disc, DirectoryTakesEveryOutputOfTheRun) {
  const ToolRun r = run(dir.path(), {"-d", "sounds", "game.iso", "copied/citalog.res"});
  EXPECT_EQ(r.status, 1) << "the disc's citalog and the copy's would take the same names";
  EXPECT_NE(r.err.find("citalog1.wav holds sound 1 of game.iso:CDROM/DATA/CITALOG.RES"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(contents(at("sounds")), expected) << "the first ones stay as they were";
  fs::remove_all(at("sounds"));
  const ToolRun plain = run(dir.path(), {"--directory=sounds", "copied/gerbark.res"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, replaced(reference.out.substr(reference.out.find("File: out/gerbark")),
                                "out/", "sounds/"));
  EXPECT_TRUE(fs::exists(at("sounds/gerbark1.wav")));
  EXPECT_FALSE(fs::exists(at("copied/gerbark1.wav")));
}

TEST_F(Disc, DamagedOrHostileInputsEndClearlyAndWriteNothingAmiss) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string input;
    std::string said;  // in standard error
  };
  const Case cases[] = {
      {"a truncated image",
       [&] {
         // Cut inside the first resource file's samples.
         const auto in = std::search(iso.begin(), iso.end(), citalog.begin(), citalog.end());
         ASSERT_NE(in, iso.end());
         writefile(at("cut.iso"), Bytes(iso.begin(), in + 2000));
       },
       "cut.iso", "kv1sndx: cut.iso"},
      {"a CUE sheet whose BIN is missing",
       [&] {
         const std::string cue = cuesheet("gone.bin", 1, 100);
         writefile(at("gone.cue"), Bytes(cue.begin(), cue.end()));
       },
       "gone.cue",
       "kv1sndx: gone.cue: cannot read: the image it names, gone.bin, cannot be read: "},
      {"a CUE sheet that names a file elsewhere",
       [&] {
         const std::string cue = cuesheet("../game.iso", 1, 100);
         writefile(at("away.cue"), Bytes(cue.begin(), cue.end()));
       },
       "away.cue",
       "kv1sndx: away.cue: cannot read: the image it names (../game.iso) is not in its own "
       "folder\n"},
      {"a sector that holds no data",
       [&] {
         Bytes raw = rawsectors(iso, 2);
         raw[17 * 2352 + 18] = 0x20;  // form 2, in the directory
         writefile(at("odd.bin"), raw);
       },
       "odd.bin",
       "kv1sndx: odd.bin: cannot read: sector 17 of the raw image holds no data (mode 2 form 2)\n"},
      {"names that climb out of the archive",
       [&] {
         ASSERT_TRUE(shell(dir.path(),
                           "python3 -c 'import zipfile; z = zipfile.ZipFile(\"climb.zip\", \"w\");"
                           " z.write(\"tree/CDROM/DATA/CITALOG.RES\", \"../../x/CITALOG.RES\");"
                           " z.write(\"tree/CDROM/DATA/GERBARK.RES\", \"/x/GERBARK.RES\")'"));
       },
       "climb.zip", ""},
      {"no resource file of the right name",
       [&] {
         ASSERT_TRUE(shell(at("tree/CDROM/DATA"), "bsdtar -a -cf ../../../fonts.zip FONTS.RES"));
       },
       "fonts.zip",
       "kv1sndx: fonts.zip: no language resource file (XXXalog.res or XXXbark.res) in it\n"
       "kv1sndx: fonts.zip: the .res files in it: fonts.zip:FONTS.RES\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto before = contents(dir.path());
    const ToolRun r = run(dir.path(), {c.input});
    if (c.said.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // Nothing lands outside the input's folder of sounds, and every sound
    // in it is whole.
    const std::string folder = fs::path(c.input).stem().string();
    for (const auto& [name, bytes] : contents(dir.path())) {
      EXPECT_NE(std::find(before.begin(), before.end(), std::make_pair(name, bytes)), before.end())
          << name << " was written beside the input";
    }
    EXPECT_FALSE(fs::exists(at("x"))) << "a name inside the archive chose a folder";
    if (fs::exists(at(folder))) {
      for (const auto& file : contents(at(folder))) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), file), expected.end())
            << file.first << " is not a whole sound";
      }
      fs::remove_all(at(folder));
    }
  }
}

}  // namespace
}  // namespace kv1sndx
