// Straight from what users hold: the disc as a folder, its image in each
// form and the archives it comes in, through the built tool, against
// extracting the resource files copied out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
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
  // Relative names in `args`, and the folders the tool chooses by itself, resolve against `dir`;
  // the expected messages therefore carry no absolute path.
  ToolOptions o;
  o.args = args;
  return runtool(dir, o);
}

// Every occurrence of `from` in `s` as `to`.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  // `from` must not be empty, or the search would match for ever. It resumes after the inserted
  // text, so a `to` that contains `from` is not replaced again: "citalog.res: " can become
  // "game.cue:citalog.res: " and the loop still ends.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The files of `folder`, by name, with their bytes.
std::vector<std::pair<std::string, Bytes>> contents(const fs::path& folder) {
  std::vector<std::pair<std::string, Bytes>> files;
  // Only the top level is listed: subfolders are skipped, so a test that expects sounds in a
  // deeper folder asks for that folder by itself. A folder that does not exist makes the iterator
  // throw, which fails the test.
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), readfile(e.path()));
  }
  // Directory order is unspecified; sorting by name, then bytes, lets two listings be compared
  // with ==.
  std::sort(files.begin(), files.end());
  return files;
}

// The game's disc as a tree of files: two language resource files (one
// whose last sound the disc cuts short, for a warning), another .res
// file, and files that are none.
class Disc : public InFolder {
 protected:
  // Bytes before the first chunk and between the two make the tool search for each chunk instead
  // of finding it at a fixed place. The file gives citalog1.wav from kA and citalog2.wav from kB.
  const Bytes citalog = ResBuilder().raw("LOG").chunk(kA).raw("between").chunk(kB).image();
  const Bytes gerbark = [] {
    ChunkSpec cut;
    cut.samples = kC;
    cut.datalength = 4001;
    return ResBuilder().chunk(kB).raw("MOVE").chunk(cut).image();
  }();

  // A skip or a fatal failure in here keeps the test's body from running, so the bodies may rely
  // on xorriso, bsdtar, the image and the reference run without checking again.
  void SetUp() override {
    if (KV1SNDX_READS_ARCHIVES == 0) {
      GTEST_SKIP() << "built without libarchive (KV1SNDX_ARCHIVES=OFF): no disc image is read";
    }
    for (const char* program : {"xorriso", "bsdtar"}) {
      if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    fs::create_directories(at("tree/CDROM/DATA"));
    fs::create_directories(at("tree/DOCS"));
    writefile(at("tree/CDROM/DATA/CITALOG.RES"), citalog);
    writefile(at("tree/CDROM/DATA/GERBARK.RES"), gerbark);
    // Ends in .RES but in neither ALOG nor BARK, so no form of the disc may give a sound from it.
    // The count of four sounds below would show one that slipped in.
    writefile(at("tree/CDROM/DATA/FONTS.RES"), Bytes(3000, 7));
    writefile(at("tree/DOCS/README.TXT"), Bytes(100, 'x'));
    ASSERT_TRUE(makeiso(at("tree"), at("game.iso")));
    // Kept in memory because the tests build their raw-sector, shifted and damaged images from
    // these bytes, and look up in them where a file lies.
    iso = readfile(at("game.iso"));
    // What the disc's files give copied out, named as a mounted disc shows them.
    fs::create_directories(at("copied"));
    writefile(at("copied/citalog.res"), citalog);
    writefile(at("copied/gerbark.res"), gerbark);
    // The "out/" that -d puts before each sound's name is the mark lines() later turns into
    // another folder. The cut-off sound brings a warning on standard error, yet the status stays
    // 0.
    reference = run(at("copied"), {"-d", "out", "citalog.res", "gerbark.res"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    expected = contents(at("copied/out"));
    // Two sounds from each resource file, sorted as citalog1, citalog2, gerbark1, gerbark2.
    // Without this check an empty reference would let later comparisons pass with nothing
    // extracted.
    ASSERT_EQ(expected.size(), 4U);
  }

  // The copied-out run's lines as those of a run whose sounds go to
  // `folder` and whose resource files messages call `prefix` + their path.
  std::string lines(const std::string& text, const std::string& folder, const std::string& prefix,
                    const std::string& path = "CDROM/DATA/") const {
    // For the folder "game" and the prefix "game.iso:", "File: out/citalog1.wav" becomes "File:
    // game/citalog1.wav" and "kv1sndx: citalog.res:" becomes "kv1sndx:
    // game.iso:CDROM/DATA/CITALOG.RES:". A file name is changed only after "kv1sndx: ", so the
    // total line of a listing, which has no such start, is left to the caller.
    std::string s = replaced(text, "out/", folder + "/");
    s = replaced(s, "kv1sndx: citalog.res:", "kv1sndx: " + prefix + path + "CITALOG.RES:");
    return replaced(s, "kv1sndx: gerbark.res:", "kv1sndx: " + prefix + path + "GERBARK.RES:");
  }

  // The tool on `input` gives the copied-out files' sounds, in `folder`,
  // with the copied-out run's lines for them (see lines()); the folder is
  // removed after.
  void ascopied(const std::string& input, const std::string& folder, const std::string& prefix,
                const std::string& path) const {
    // No -d is given, so the run also tests which folder the tool picks from the input's name.
    const ToolRun r = run(dir.path(), {input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines(reference.out, folder, prefix, path));
    EXPECT_EQ(r.err, lines(reference.err, folder, prefix, path));
    EXPECT_EQ(contents(at(folder)), expected);
    // Several cases share a folder name such as "game"; sounds left by one would be found by the
    // next and hide that it wrote none.
    fs::remove_all(at(folder));
  }

  // The disc as STEM.bin, raw sectors in `mode`, and its sheet STEM.cue.
  void bincue(const std::string& stem, int mode) const {
    writefile(at(stem + ".bin"), rawsectors(iso, mode));
    // An ISO holds 2048 bytes of data a sector, so the division gives the number of sectors, which
    // is the same in the BIN although its sectors are larger.
    const std::string cue = cuesheet(stem + ".bin", mode, iso.size() / 2048);
    writefile(at(stem + ".cue"), Bytes(cue.begin(), cue.end()));
  }

  // The bytes of game.iso, set by SetUp().
  Bytes iso;
  // The run over the two copied-out files; its output and warnings are the pattern for the other
  // forms.
  ToolRun reference;
  // The sounds of that run, sorted by name, with their bytes.
  std::vector<std::pair<std::string, Bytes>> expected;
};

TEST_F(Disc, EveryFormGivesTheFilesOfTheCopiedOutResourceFiles) {
  // The inputs are made one at a time inside the loop, under the trace that names the case. A
  // failing ASSERT in `make` leaves only the lambda, so the comparison after it still runs and
  // fails as well.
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
         // The tree is moved one level down so that "cdrom", the folder for the sounds, is not the
         // disc's own folder. The loop moves it back, because a later case packs tree/CDROM.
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
         // Inside an archive the messages name the BIN that holds the data, as
         // "backup.7z:game.bin:", while for a pair on disk they name the sheet the user gave.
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
    ascopied(c.input, c.folder, c.prefix, c.path);
    // Only the first case leaves media/cdrom behind; for the others the test is false and the tree
    // stays where it is.
    if (fs::exists(at("media/cdrom"))) fs::rename(at("media/cdrom"), at("tree"));
  }
}

TEST_F(Disc, AListNamesEachResourceFileFoundThenItsRecordings) {
  bincue("game", 1);
  // Listed with -d out so that the file column reads "out/citalog1.wav", which lines() can turn
  // into the name a run on the disc would use.
  const ToolRun listed = run(at("copied"), {"-l", "-d", "out", "citalog.res", "gerbark.res"});
  const ToolRun r = run(dir.path(), {"--list", "game.cue"});
  EXPECT_EQ(r.status, 0);
  // Each listing as the copied-out file's, after a line naming it.
  std::string want = lines(listed.out, "game", "game.cue:");
  // The total lines, such as "citalog.res: 2 chunks", do not start with "kv1sndx: " and so came
  // through lines() unchanged.
  want = replaced(want, "citalog.res: ", "game.cue:CDROM/DATA/CITALOG.RES: ");
  want = replaced(want, "gerbark.res: ", "game.cue:CDROM/DATA/GERBARK.RES: ");
  // Each listing opens with the column header. The search starts at 1 to pass the header at 0 and
  // stops at the second one, where the listing of GERBARK.RES begins; the two naming lines go in
  // at these places.
  const std::size_t second = want.find("     #", 1);
  ASSERT_NE(second, std::string::npos);
  want = "game.cue:CDROM/DATA/CITALOG.RES\n" + want.substr(0, second) +
         "game.cue:CDROM/DATA/GERBARK.RES\n" + want.substr(second);
  EXPECT_EQ(r.out, want);
  EXPECT_FALSE(fs::exists(at("game"))) << "a list writes nothing";
}

TEST_F(Disc, DirectoryTakesEveryOutputOfTheRun) {
  // The image comes first and takes the four names; the copied citalog.res then meets
  // citalog1.wav. The clash depends on what the disc holds, so it ends the run with status 1, not
  // with the 2 of a refused command line.
  const ToolRun r = run(dir.path(), {"-d", "sounds", "game.iso", "copied/citalog.res"});
  EXPECT_EQ(r.status, 1) << "the disc's citalog and the copy's would take the same names";
  EXPECT_NE(r.err.find("citalog1.wav holds sound 1 of game.iso:CDROM/DATA/CITALOG.RES"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(contents(at("sounds")), expected) << "the first ones stay as they were";
  // Emptied so that the next run's sounds are the only ones that can be found there.
  fs::remove_all(at("sounds"));
  const ToolRun plain = run(dir.path(), {"--directory=sounds", "copied/gerbark.res"});
  EXPECT_EQ(plain.status, 0);
  // The reference names citalog's sounds first, so its text from the first gerbark line to the end
  // is what gerbark.res alone should print.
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
       "kv1sndx: odd.bin: sector 17 of the image is damaged (it holds no data: mode 2 form 2): its "
       "data, bytes 34816 to 36863, were read as zeros\n"},
      {"names that climb out of the archive",
       [&] {
         ASSERT_TRUE(shell(dir.path(),
                           "python3 -c 'import zipfile; z = zipfile.ZipFile(\"climb.zip\", \"w\");"
                           " z.write(\"tree/CDROM/DATA/CITALOG.RES\", \"../../x/CITALOG.RES\");"
                           " z.write(\"tree/CDROM/DATA/GERBARK.RES\", \"/x/GERBARK.RES\")'"));
       },
       "climb.zip", ""},
      {"a CHD image",
       [&] {
         if (!have("chdman")) {
           writefile(at("game.chd"), Bytes{'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D', 0, 0, 0, 124});
           return;
         }
         writefile(at("cd.bin"), rawsectors(iso, 1));
         const std::string cue =
             "FILE \"cd.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
         writefile(at("cd.cue"), Bytes(cue.begin(), cue.end()));
         ASSERT_TRUE(shell(dir.path(), "chdman createcd -i cd.cue -o game.chd"));
       },
       "game.chd",
       "kv1sndx: game.chd: cannot read: it is a CHD image, which kv1sndx does not read: convert "
       "it first with chdman extractcd -i game.chd -o game.cue\n"},
      {"a 7z inside a zip",
       [&] {
         ASSERT_TRUE(shell(dir.path(),
                           "bsdtar --format 7zip -cf in.7z game.iso && "
                           "bsdtar --format zip -cf outer.zip in.7z"));
       },
       "outer.zip",
       "kv1sndx: outer.zip:in.7z: cannot read: it is a 7z archive, which kv1sndx reads only as a "
       "file of its own or stored in a zip, not compressed in another archive, inside an image or "
       "from a pipe: unpack it first\n"},
      {"images nested deeper than any disc's",
       [&] {
         ASSERT_TRUE(shell(dir.path(),
                           "bsdtar --format zip -cf n1.zip game.iso && "
                           "bsdtar --format zip -cf n2.zip n1.zip && "
                           "bsdtar --format zip -cf n3.zip n2.zip && "
                           "bsdtar --format zip -cf n4.zip n3.zip"));
       },
       "n4.zip",
       "kv1sndx: n4.zip:n3.zip:n2.zip:n1.zip:game.iso: cannot read: it is an image or archive "
       "nested more than 4 deep, one in another: unpack the outer ones first\n"},
      {"ECM in ECM, each a layer of its own",
       [&] {
         // Packed four times over: the image inside is the fifth layer.
         Bytes packed = iso;
         for (int i = 0; i < 4; ++i) packed = ecmof(packed);
         writefile(at("deep.ecm"), packed);
       },
       "deep.ecm",
       "kv1sndx: deep.ecm: cannot read: it is an image or archive nested more than 4 deep, one "
       "in another: unpack the outer ones first\n"},
      {"the image of a later session alone",
       [&] {
         ASSERT_TRUE(shell(dir.path(), "xorriso -as mkisofs -quiet -C 0,2000 -o late.iso tree"));
         writefile(at("late.bin"), rawsectors(readfile(at("late.iso")), 1, 0, 2000));
       },
       "late.bin",
       "kv1sndx: late.bin: its first sector is sector 2000 of the disc, as in the image of a "
       "later session alone, whose addresses count from the disc's start: make an image of the "
       "whole disc\n"},
      {"a tar's mark in less than a tar's header",
       [&] {
         Bytes fake(300, 0);  // shorter than a tar header: libarchive reads to its end
         const std::string mark = "ustar";  // where a tar header has it, at byte 257
         std::copy(mark.begin(), mark.end(), fake.begin() + 257);
         writefile(at("fake.tar"), fake);
       },
       "fake.tar",
       "kv1sndx: fake.tar: cannot read: what it holds is no disc image or archive kv1sndx "
       "reads\n"},
      {"CloneCD's descriptor without its image",
       [&] {
         writefile(at("lone.ccd"), Bytes{'[', 'C', 'l', 'o', 'n', 'e', 'C', 'D', ']', '\n'});
       },
       "lone.ccd",
       // then the system's reason, which is Windows's own there
       "kv1sndx: lone.ccd: cannot read: its image, lone.img, cannot be read: "},
      {"a zip cut short, as a download that stopped",
       [&] {
         ASSERT_TRUE(shell(dir.path(), "bsdtar --format zip -cf whole.zip -C tree CDROM"));
         const Bytes whole = readfile(at("whole.zip"));
         writefile(at("part.zip"), Bytes(whole.begin(), whole.begin() + 2500));
       },
       "part.zip",
       "kv1sndx: part.zip: cannot read: it ends early: it may be an incomplete download\n"},
      {"an encrypted zip",
       [&] {
         ASSERT_TRUE(shell(dir.path(),
                           "bsdtar --format zip --options zip:encryption=zipcrypt "
                           "--passphrase secret -cf locked.zip -C tree CDROM"));
       },
       "locked.zip",
       "kv1sndx: locked.zip: cannot read: 3 files in it are encrypted, which kv1sndx does not "
       "read: unpack it with its password first\n"},
      {"a folder that holds only the disc's image",
       [&] {
         fs::create_directories(at("media/imgs"));
         fs::copy_file(at("game.iso"), at("media/imgs/game.iso"));
       },
       "media/imgs",
       "kv1sndx: media/imgs: no language resource file (XXXalog.res or XXXbark.res) in it\n"
       "kv1sndx: media/imgs: disc images and archives in a folder are not searched; give them as "
       "FILEs: media/imgs/game.iso\n"},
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

// Bytes `b` with `from` replaced by `to` where `from` first stands.
Bytes patched(Bytes b, const Bytes& from, const Bytes& to) {
  // `to` should be as long as `from`, so that what follows keeps its place and offsets inside an
  // archive stay valid. If `from` does not occur, the bytes come back unchanged.
  const auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
  if (at != b.end()) std::copy(to.begin(), to.end(), at);
  return b;
}

TEST_F(Disc, EveryFormIsKnownByWhatItHoldsWhateverItsName) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string input;
    std::string folder;
    std::string prefix;
    std::string path = "CDROM/DATA/";
  };
  const auto text = [&](const std::string& name, const std::string& t) {
    writefile(at(name), Bytes(t.begin(), t.end()));
  };
  const Case cases[] = {
      {"raw sectors as Alcohol names them", [&] { writefile(at("game.mdf"), rawsectors(iso, 1)); },
       "game.mdf", "game", "game.mdf:"},
      {"raw sectors with subchannel data, 2,448 bytes each",
       [&] { writefile(at("sub.mdf"), rawsectors(iso, 1, 96)); }, "sub.mdf", "sub", "sub.mdf:"},
      {"Alcohol's descriptor beside its image",
       [&] {
         writefile(at("alc.mdf"), rawsectors(iso, 2, 96));
         text("alc.mds", std::string("MEDIA DESCRIPTOR\x01\x05", 18) + std::string(70, '\0'));
       },
       "alc.mds", "alc", "alc.mds:"},
      {"CloneCD's descriptor beside its image",
       [&] {
         writefile(at("clone.img"), rawsectors(iso, 2));
         text("clone.ccd", "[CloneCD]\r\nVersion=3\r\n");
       },
       "clone.ccd", "clone", "clone.ccd:"},
      {"an ISO behind a header of zeros, as Nero's images have it",
       [&] {
         Bytes nrg(300 * 1024, 0);
         nrg.insert(nrg.end(), iso.begin(), iso.end());
         writefile(at("game.nrg"), nrg);
       },
       "game.nrg", "game", "game.nrg:"},
      {"an ISO under a name no image has", [&] { writefile(at("disc.dat"), iso); }, "disc.dat",
       "disc", "disc.dat:"},
      {"a 7z stored in a zip",
       [&] {
         ASSERT_TRUE(shell(dir.path(),
                           "bsdtar --format 7zip -cf in.7z -C tree CDROM && "
                           "bsdtar --format zip --options zip:compression=store "
                           "-cf stored.zip in.7z"));
       },
       "stored.zip", "stored", "stored.zip:in.7z:"},
      {"a zip behind a self-extracting program of 5,000 bytes",
       [&] {
         ASSERT_TRUE(shell(dir.path(), "bsdtar --format zip -cf plain.zip -C tree CDROM"));
         Bytes sfx = ramp(5000, 11);
         const Bytes zip = readfile(at("plain.zip"));
         sfx.insert(sfx.end(), zip.begin(), zip.end());
         writefile(at("setup.exe"), sfx);
       },
       "setup.exe", "setup", "setup.exe:"},
      {"a tar", [&] { ASSERT_TRUE(shell(dir.path(), "bsdtar -cf disc.tar -C tree CDROM")); },
       "disc.tar", "disc", "disc.tar:"},
      {"a gzipped tar",
       [&] { ASSERT_TRUE(shell(dir.path(), "bsdtar -czf d.tar.gz -C tree CDROM")); }, "d.tar.gz",
       "d", "d.tar.gz:"},
      {"an ISO compressed by xz",
       [&] { ASSERT_TRUE(shell(dir.path(), "xz -k game.iso && mv game.iso.xz g.iso.xz")); },
       "g.iso.xz", "g", "g.iso.xz:"},
      {"raw sectors compressed by gzip",
       [&] {
         writefile(at("raw.bin"), rawsectors(iso, 1));
         ASSERT_TRUE(shell(dir.path(), "gzip raw.bin"));
       },
       "raw.bin.gz", "raw", "raw.bin.gz:raw.bin:"},
      {"a one-BIN-a-track set in a zip, the audio track first",
       [&] {
         writefile(at("Game (Track 2).bin"), ramp(2352 * 40, 3));
         writefile(at("Game (Track 1).bin"), rawsectors(iso, 1));
         text("Game.cue",
              "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
              "    INDEX 01 00:00:00\nFILE \"Game (Track 2).bin\" BINARY\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
         ASSERT_TRUE(shell(dir.path(),
                           "bsdtar --format zip -cf set.zip 'Game (Track 2).bin' "
                           "'Game (Track 1).bin' Game.cue"));
       },
       "set.zip", "set", "set.zip:Game (Track 1).bin:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ascopied(c.input, c.folder, c.prefix, c.path);
  }
  // And a resource file is one whatever its name says.
  writefile(at("citalog.bin"), citalog);
  const ToolRun r = run(dir.path(), {"-d", "out", "citalog.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::pair<std::string, Bytes>> citalogs;
  std::copy_if(expected.begin(), expected.end(), std::back_inserter(citalogs),
               [](const auto& file) { return file.first.rfind("citalog", 0) == 0; });
  EXPECT_EQ(r.out, reference.out.substr(0, reference.out.find("File: out/gerbark")));
  EXPECT_EQ(contents(at("out")), citalogs);
  // An audio track holds no recording, and is said to be no image.
  writefile(at("Game (Track 2).bin"), ramp(2352 * 10, 7));
  const ToolRun audio = run(dir.path(), {"Game (Track 2).bin"});
  EXPECT_EQ(audio.status, 0);
  EXPECT_EQ(audio.out, "");
  EXPECT_EQ(audio.err,
            "kv1sndx: Game (Track 2).bin: no recording in it, and it is no disc image or archive "
            "kv1sndx reads (an audio track, or a data track of a form it does not know, holds "
            "none)\n");
}

TEST_F(Disc, AnEntryWhoseChecksumFailsIsSaidAndItsSoundsKept) {
  // Twenty bytes from near the start of CITALOG.RES serve to find the file inside an archive that
  // stores it. One bit of byte 107 of the file is then flipped, while the stored checksum stays
  // that of the good bytes.
  const Bytes sample(citalog.begin() + 100, citalog.begin() + 120);
  Bytes flipped = sample;
  flipped[7] ^= 1;
  struct Case {
    const char* what;
    std::string make;  // a shell command that makes `input` from the tree
    std::string input;
    std::string entry;
    bool storesbytes;  // the resource file's bytes stand in the archive as they are
  };
  const Case cases[] = {
      {"a zip that stores",
       "bsdtar --format zip --options zip:compression=store -cf s.zip -C tree CDROM", "s.zip",
       "s.zip:CDROM/DATA/CITALOG.RES", true},
      {"a 7z that stores",
       "bsdtar --format 7zip --options 7zip:compression=store -cf s.7z -C tree CDROM", "s.7z",
       "s.7z:CDROM/DATA/CITALOG.RES", true},
      {"a zip that deflates, its checksum changed", "bsdtar --format zip -cf d.zip -C tree CDROM",
       "d.zip", "d.zip:CDROM/DATA/CITALOG.RES", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shell(dir.path(), c.make));
    Bytes archive = readfile(at(c.input));
    if (c.storesbytes) {
      // The replacement is as long as the sample, so the archive's offsets still hold and the
      // checksum is the only thing that fails.
      archive = patched(archive, sample, flipped);
    } else {
      // The CRC-32 of CITALOG.RES, in its local header and in the central
      // directory, one bit off.
      const std::string name = "CDROM/DATA/CITALOG.RES";
      // In deflated data a flipped bit could break the stream itself, so here the checksum is
      // changed instead. A reader may take it from either header, hence both.
      for (const Bytes& sig : {Bytes{'P', 'K', 3, 4}, Bytes{'P', 'K', 1, 2}}) {
        // In a local header the CRC-32 is at byte 14 and the name at 30; in a central directory
        // entry they are at 16 and 46. The third byte of the signature, 3 or 1, tells which it is.
        const std::size_t crcat = sig[2] == 3 ? 14 : 16;
        const std::size_t nameat = sig[2] == 3 ? 30 : 46;
        for (auto p = archive.begin();
             (p = std::search(p, archive.end(), sig.begin(), sig.end())) != archive.end(); ++p) {
          // The archive has such headers for other entries too; only those followed by the name of
          // CITALOG.RES are changed.
          if (std::equal(name.begin(), name.end(), p + static_cast<std::ptrdiff_t>(nameat))) {
            p[static_cast<std::ptrdiff_t>(crcat)] ^= 1;
          }
        }
      }
    }
    writefile(at(c.input), archive);
    const ToolRun r = run(dir.path(), {c.input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kv1sndx: " + c.entry +
                         ": damaged: its checksum does not match; its sounds may hold wrong "
                         "bytes\n"),
              std::string::npos)
        << r.err;
    // The sounds are kept, as unzip keeps a file that fails its check.
    const std::string folder = fs::path(c.input).stem().string();
    // Only the number of sounds is compared, since one of them may hold the flipped bit.
    EXPECT_EQ(contents(at(folder)).size(), expected.size());
    fs::remove_all(at(folder));
  }
}

TEST_F(Disc, ADiscPaddedWithZerosIsReadInEveryArchive) {
  // A large file of zeros before the data, as discs have them: it packs
  // to almost nothing.
  fs::create_directories(at("tree/AAA"));
  {
    std::ofstream pad(at("tree/AAA/PADDING.BIN"), std::ios::binary);
    // Seeking to one byte before 100 MiB and writing a single zero gives a file of 104857600 bytes
    // without writing the rest.
    pad.seekp((std::streamoff{100} << 20) - 1);
    pad.put('\0');
  }
  ASSERT_TRUE(makeiso(at("tree"), at("padded.iso")));
  fs::remove_all(at("tree/AAA"));
  for (const char* make :
       {"bsdtar --format 7zip -cf p.7z padded.iso",
        "bsdtar --format zip --options zip:compression-level=9 -cf p.zip padded.iso"}) {
    SCOPED_TRACE(make);
    ASSERT_TRUE(shell(dir.path(), make));
    // The commands differ in the archive they make; both have the stem "p", so both runs use the
    // folder "p", which is emptied in between.
    const std::string input =
        std::string(make).find("7zip") != std::string::npos ? "p.7z" : "p.zip";
    const ToolRun r = run(dir.path(), {input});
    EXPECT_EQ(r.status, 0) << r.err;
    // Equal to the reference's warnings and no more: an image of over 100 MiB packed to very
    // little must not be taken for a zip bomb.
    EXPECT_EQ(r.err, lines(reference.err, "p", input + ":padded.iso:"));
    EXPECT_EQ(contents(at("p")), expected);
    fs::remove_all(at("p"));
  }
}

TEST_F(Disc, NamesFromInsideAnArchiveReachNoTerminalRaw) {
  ASSERT_TRUE(
      shell(dir.path(),
            "python3 -c 'import zipfile; z = zipfile.ZipFile(\"odd.zip\", \"w\");"
            " z.write(\"tree/CDROM/DATA/GERBARK.RES\", \"CDROM/\\x1b]0;X\\x07\\n/GERBARK.RES\")'"));
  const std::string quoted = "odd.zip:$'CDROM/\\x1b]0;X\\x07\\n/GERBARK.RES'";
  const ToolRun r = run(dir.path(), {"odd.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kv1sndx: " + quoted + ": byte "), std::string::npos) << r.err;
  const ToolRun listed = run(dir.path(), {"-l", "odd.zip"});
  EXPECT_EQ(listed.out.substr(0, quoted.size() + 1), quoted + "\n");
  for (const std::string* said : {&r.out, &r.err, &listed.out, &listed.err}) {
    EXPECT_EQ(said->find('\x1b'), std::string::npos) << *said;
    EXPECT_EQ(said->find('\a'), std::string::npos) << *said;
  }

  // C1 controls, U+009B (CSI) and U+0085, as UTF-8 in a tar; and a lone
  // 0x9B byte, which an 8-bit terminal takes as CSI. Letters beyond ASCII
  // pass as they are. (A tar names no character set: on Windows libarchive
  // takes its names in the system's code page.)
  if (windows()) return;
  ASSERT_TRUE(shell(dir.path(),
                    "python3 -c 'import tarfile; t = tarfile.open(\"c1.tar\", \"w\", "
                    "format=tarfile.GNU_FORMAT, encoding=\"utf-8\", errors=\"surrogateescape\");"
                    " t.add(\"tree/CDROM/DATA/GERBARK.RES\", "
                    "\"\\u00e9/\\u009b31m\\u0085\\udc9b/GERBARK.RES\")'"));
  const std::string c1 =
      "c1.tar:$'\xc3\xa9"
      "/\\xc2\\x9b31m\\xc2\\x85\\x9b/GERBARK.RES'";
  const ToolRun t = run(dir.path(), {"c1.tar"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.err.find("kv1sndx: " + c1 + ": byte "), std::string::npos) << t.err;
  const ToolRun tl = run(dir.path(), {"-l", "c1.tar"});
  EXPECT_EQ(tl.out.substr(0, c1.size() + 1), c1 + "\n");
  for (const std::string* said : {&t.out, &t.err, &tl.out, &tl.err}) {
    EXPECT_EQ(said->find("\xc2\x9b"), std::string::npos) << *said;
    EXPECT_EQ(said->find("\xc2\x85"), std::string::npos) << *said;
  }
}

TEST_F(Disc, ACompressedStreamIsCheckedToItsEnd) {
  // zstd and bzip2 are unpacked by the tool's own decoders on Linux; the
  // Windows program leaves them to libarchive.
  const bool own = !windows();
  struct Case {
    const char* what;
    std::string make;  // a shell command that makes `input`
    std::string input;
    long at;  // the byte changed, from the end; 0: the last `cut` bytes cut off
    long cut;
    long first;  // where > 0, this byte from the start is 0x07 (a deflate block of no type)
    std::string said;
    bool needsown;
  };
  const std::string mismatch =
      ": damaged: its checksum does not match; its sounds may hold wrong bytes\n";
  const std::string early = ": cannot read: it ends early: it may be an incomplete download\n";
  const Case cases[] = {
      {"a gzipped tar, its CRC-32 changed", "bsdtar -czf d.tar.gz -C tree CDROM", "d.tar.gz", 8, 0,
       0, mismatch, false},
      {"a gzipped ISO, its length changed", "gzip -k game.iso", "game.iso.gz", 1, 0, 0, mismatch,
       false},
      {"a gzipped ISO cut inside its trailer", "gzip -k game.iso", "game.iso.gz", 0, 5, 0, early,
       false},
      {"a gzipped ISO whose first block is of no type", "gzip -n -k game.iso", "game.iso.gz", 0, 0,
       10, ": cannot read: it is damaged: its gzip data cannot be unpacked (invalid block type)\n",
       false},
      {"an ISO in zstd, its checksum changed", "zstd -q --check game.iso -o game.iso.zst",
       "game.iso.zst", 1, 0, 0, mismatch, true},
      {"an ISO in zstd cut inside its checksum", "zstd -q --check game.iso -o game.iso.zst",
       "game.iso.zst", 0, 3, 0, early, true},
      {"a tar in bzip2 cut inside its trailer", "bsdtar -cjf d.tar.bz2 -C tree CDROM", "d.tar.bz2",
       0, 2, 0, early, true},
      {"an ISO in xz cut inside its footer", "xz -k game.iso", "game.iso.xz", 0, 6, 0, early,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsown && !own) continue;
    if (!shell(dir.path(), c.make)) {
      std::cout << "skipped, its tool missing: " << c.make << "\n";
      continue;
    }
    Bytes packed = readfile(at(c.input));
    if (c.at > 0) packed[packed.size() - static_cast<std::size_t>(c.at)] ^= 0x10;
    if (c.first > 0) packed[static_cast<std::size_t>(c.first)] = 0x07;
    packed.resize(packed.size() - static_cast<std::size_t>(c.cut));
    writefile(at(c.input), packed);
    const ToolRun r = run(dir.path(), {c.input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kv1sndx: " + c.input + c.said), std::string::npos) << r.err;
    fs::remove_all(at(fs::path(c.input).stem().stem()));
    fs::remove(at(c.input));
  }
}

TEST_F(Disc, ACompressedStreamIsToldByWhatItHolds) {
  // An ISO behind Nero's header of zeros, gzipped; raw sectors behind a
  // pregap of 150 sectors of zeros, gzipped.
  Bytes nrg(300 * 1024, 0);
  nrg.insert(nrg.end(), iso.begin(), iso.end());
  writefile(at("game.nrg"), nrg);
  Bytes raw(150 * 2352, 0);
  const Bytes sectors = rawsectors(iso, 1);
  raw.insert(raw.end(), sectors.begin(), sectors.end());
  writefile(at("pregap.bin"), raw);
  ASSERT_TRUE(shell(dir.path(),
                    "xz -k pregap.bin && mv pregap.bin.xz zeros.bin.xz && "
                    "gzip game.nrg pregap.bin"));
  ascopied("game.nrg.gz", "game", "game.nrg.gz:game.nrg:", "CDROM/DATA/");
  ascopied("pregap.bin.gz", "pregap", "pregap.bin.gz:pregap.bin:", "CDROM/DATA/");
  ascopied("zeros.bin.xz", "zeros", "zeros.bin.xz:zeros.bin:", "CDROM/DATA/");

  // A resource file that begins with 1,024 zeros, gzipped: its sounds.
  Bytes padded(1024, 0);
  padded.insert(padded.end(), citalog.begin(), citalog.end());
  writefile(at("CITALOG.RES"), padded);
  ASSERT_TRUE(shell(dir.path(), "gzip CITALOG.RES"));
  const ToolRun r = run(dir.path(), {"-d", "res", "CITALOG.RES.gz"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto sounds = contents(at("res"));
  ASSERT_EQ(sounds.size(), 2U);
  EXPECT_EQ(sounds[0].second, expected[0].second);
  EXPECT_EQ(sounds[1].second, expected[1].second);

  // A 7z in gzip is said to be one.
  ASSERT_TRUE(shell(dir.path(), "bsdtar --format 7zip -cf in.7z game.iso && gzip in.7z"));
  const ToolRun z = run(dir.path(), {"in.7z.gz"});
  EXPECT_EQ(z.status, 1);
  EXPECT_NE(z.err.find("kv1sndx: in.7z.gz:in.7z: cannot read: it is a 7z archive"),
            std::string::npos)
      << z.err;
}

TEST_F(Disc, RawSectorsAreKnownByMostOfTheirSectors) {
  const Bytes raw = rawsectors(iso, 1);
  struct Case {
    const char* what;
    Bytes image;
    std::string said;  // "" where it is read as it stands
    bool lost = false;
  };
  Bytes first = raw;
  std::fill_n(first.begin(), 40, 0x55);  // the first sector's sync and header
  Bytes forty = raw;
  std::fill_n(forty.begin(), 40 * 2352, 0);
  const auto behind = [&](std::size_t header) {
    Bytes b(header, 0);
    for (std::size_t i = 0; i < header; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    b.insert(b.end(), raw.begin(), raw.end());
    return b;
  };
  const Case cases[] = {
      {"its first sector damaged", first,
       "kv1sndx: alone.bin: sector 0 of the image is damaged (it has no sync pattern): its data, "
       "bytes 0 to 2047, were read as zeros\n"},
      {"its first 40 sectors zeros", forty,
       "kv1sndx: alone.bin: sector 39 of the image is damaged (it has no sync pattern): its data, "
       "bytes 79872 to 81919, were read as zeros\n",
       true},
      {"behind a header of 1,000 bytes", behind(1000), ""},
      {"behind a header of 300 KiB", behind(300 * 1024), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writefile(at("alone.bin"), c.image);
    const ToolRun r = run(dir.path(), {"alone.bin"});
    if (c.said.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, lines(reference.err, "alone", "alone.bin:"));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("later session"), std::string::npos) << r.err;
    }
    if (c.lost) {
      // Its volume descriptors lie in the lost sectors: nothing can be found.
      EXPECT_FALSE(fs::exists(at("alone")));
      continue;
    }
    EXPECT_EQ(contents(at("alone")), expected);
    fs::remove_all(at("alone"));
  }
}

TEST_F(Disc, APipeIsToldByWhatItHoldsAndReadForward) {
  if (windows()) GTEST_SKIP() << "no FIFO on Windows";
  ASSERT_TRUE(shell(dir.path(),
                    "bsdtar -czf d.tar.gz -C tree CDROM && "
                    "bsdtar --format 7zip -cf d.7z -C tree CDROM"));
  // A FIFO fed the gzipped tar: read forward, its sounds in a folder named
  // after it.
  ASSERT_EQ(mkfifo(at("disc.pipe").c_str(), 0600), 0);
  std::thread feeder([&] { writefile(at("disc.pipe"), readfile(at("d.tar.gz"))); });
  const ToolRun r = run(dir.path(), {"disc.pipe"});
  feeder.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, lines(reference.out, "disc", "disc.pipe:"));
  EXPECT_EQ(contents(at("disc")), expected);

  // A 7z, which needs to move back and forth: refused with what to do.
  std::thread seven([&] { writefile(at("disc.pipe"), readfile(at("d.7z"))); });
  const ToolRun z = run(dir.path(), {"-l", "disc.pipe"});
  seven.join();
  EXPECT_EQ(z.status, 1);
  EXPECT_EQ(
      z.err,
      "kv1sndx: disc.pipe: cannot read: it is a 7z archive, which cannot be read from a pipe: "
      "give the file itself\n");

  // Standard input holding an archive cannot take -o, which names one
  // resource file's sounds.
  ToolOptions o;
  o.args = {"-", "-o", "pq"};
  o.stdinfile = at("d.tar.gz");
  const ToolRun p = runtool(dir.path(), o);
  EXPECT_EQ(p.status, 2);
  EXPECT_NE(p.err.find("-o BASE does not go with a disc, an image or an archive"),
            std::string::npos)
      << p.err;
  EXPECT_FALSE(fs::exists(at("pq1.wav")));
}

TEST_F(Disc, AZipIsOneArchiveOrNone) {
  // A zip storing a 7z, and in the comment of its end record a second
  // central directory with its own end record, naming another 7z stored
  // under the same name: two archives in one.
  ASSERT_TRUE(shell(dir.path(),
                    "bsdtar --format 7zip -cf a.7z game.iso && "
                    "bsdtar --format 7zip -cf b.7z -C tree CDROM/DATA/GERBARK.RES"));
  const char* const make = R"(
import struct, zlib
a, b, n = open("a.7z", "rb").read(), open("b.7z", "rb").read(), b"in.7z"
def local(data):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, zlib.crc32(data), len(data),
                       len(data), len(n), 0) + n + data
def central(data, at):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, zlib.crc32(data),
                       len(data), len(data), len(n), 0, 0, 0, 0, 0, at) + n
def end(size, at, comment):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, size, at, len(comment)) + comment
first, second = local(a), local(b)
one = central(a, 0)
at = len(first) + len(second)
two = central(b, len(first))
inside = two + end(len(two), at + len(one) + 22, b"")
open("two.zip", "wb").write(first + second + one + end(len(one), at, inside))
# One 7z whose central entry's extra field, 4 bytes, announces a zip64
# block of 4,096 for a size of 0xFFFFFFFF.
odd = central(a, 0)
odd = odd[:24] + b"\xff\xff\xff\xff" + odd[28:30] + struct.pack("<H", 4) + odd[32:] + b"\x01\x00\x00\x10"
open("odd.zip", "wb").write(first + odd + end(len(odd), len(first), b""))
)";
  writefile(at("make.py"), Bytes(make, make + std::strlen(make)));
  ASSERT_TRUE(shell(dir.path(), "python3 make.py"));
  const ToolRun r = run(dir.path(), {"two.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kv1sndx: two.zip:in.7z: cannot read: it holds two central directories "
                       "that name different files, as no zip does: not read\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(at("two/gerbark1.wav"))) << "the second 7z was read";

  // An extra field's length is bounded by the field that holds it.
  const ToolRun o = run(dir.path(), {"odd.zip"});
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_EQ(o.err.find("AddressSanitizer"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("kv1sndx: odd.zip"), std::string::npos) << o.err;
}

TEST_F(Disc, NamesBeyondAsciiAreReadInAnyLocale) {
  fs::create_directories(
      at("fr/Donn\xc3\xa9"
         "es"));
  fs::copy_file(at("tree/CDROM/DATA/GERBARK.RES"), at("fr/Donn\xc3\xa9"
                                                      "es/GERBARK.RES"));
  ASSERT_TRUE(shell(at("fr"), "bsdtar --format 7zip -cf ../fr.7z Donn*"));
  ASSERT_TRUE(shell(at("fr"),
                    "python3 -c 'import zipfile, glob; z = zipfile.ZipFile(\"../fr.zip\", "
                    "\"w\"); z.write(glob.glob(\"Donn*/GERBARK.RES\")[0])'"));
  for (const char* input : {"fr.7z", "fr.zip"}) {
    for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
      SCOPED_TRACE(std::string(input) + " in the locale " + locale);
      ToolOptions o;
      o.args = {"-l", input};
      o.env = {{"LC_ALL", locale}};
      const ToolRun r = runtool(dir.path(), o);
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string first = std::string(input) +
                                ":Donn\xc3\xa9"
                                "es/GERBARK.RES\n";
      EXPECT_EQ(r.out.substr(0, first.size()), first);
    }
  }
}

TEST_F(Disc, ATarHeaderThatDoesNotCheckIsSaid) {
  ASSERT_TRUE(
      shell(at("tree"), "bsdtar -cf ../bad.tar CDROM/DATA/GERBARK.RES CDROM/DATA/CITALOG.RES"));
  Bytes tar = readfile(at("bad.tar"));
  const std::string name = "CDROM/DATA/CITALOG.RES";
  const auto header = std::search(tar.begin(), tar.end(), name.begin(), name.end());
  ASSERT_NE(header, tar.end());
  header[150] ^= 1;  // its checksum field
  writefile(at("bad.tar"), tar);
  const ToolRun r = run(dir.path(), {"bad.tar"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kv1sndx: bad.tar: damaged: a header in it is not whole (Damaged tar "
                       "archive); a file in it may be missing\n"),
            std::string::npos)
      << r.err;
  // What came before it is whole.
  EXPECT_EQ(contents(at("bad")).size(), 2U);
}

TEST_F(Disc, TwoResourceFilesOfOneNameAndAHardLinkAreAllExtracted) {
  fs::create_directories(at("tree/BACKUP/DATA"));
  writefile(at("tree/BACKUP/DATA/CITALOG.RES"), gerbark);
  fs::create_hard_link(at("tree/CDROM/DATA/CITALOG.RES"), at("tree/CDROM/DATA/FRNALOG.RES"));
  ASSERT_TRUE(shell(dir.path(), "xorriso -as mkisofs -quiet -R -o linked.iso tree"));
  // The backup copy comes first in each; the game's own copy takes the plain names.
  ASSERT_TRUE(shell(at("tree"), "bsdtar --format zip -cf ../linked.zip BACKUP CDROM"));
  ASSERT_TRUE(shell(at("tree"), "bsdtar -cf ../linked.tar BACKUP CDROM"));
  // Each as the copied-out file of its own bytes gives them.
  const auto sounds = [&](const std::string& file, const std::string& as) {
    fs::create_directories(at("one"));
    writefile(at("one/" + as), readfile(at(file)));
    EXPECT_EQ(run(at("one"), {"-d", "out", as}).status, 0);
    const auto got = contents(at("one/out"));
    fs::remove_all(at("one"));
    return got;
  };
  const auto backup = sounds("tree/BACKUP/DATA/CITALOG.RES", "citalog.res");
  const auto game = sounds("tree/CDROM/DATA/CITALOG.RES", "citalog.res");
  const auto linked = sounds("tree/CDROM/DATA/CITALOG.RES", "frnalog.res");
  const auto other = sounds("tree/CDROM/DATA/GERBARK.RES", "gerbark.res");
  // Named as what it holds is named in messages.
  for (const auto& [input, prefix] :
       std::vector<std::pair<std::string, std::string>>{{"linked.iso", "linked.iso:"},
                                                        {"linked.zip", "linked.zip:"},
                                                        {"linked.tar", "linked.tar:"},
                                                        {"tree", "tree/"}}) {
    SCOPED_TRACE(input);
    fs::remove_all(at("out"));
    const ToolRun r = run(dir.path(), {"-d", "out", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find("kv1sndx: " + prefix + "BACKUP/DATA/CITALOG.RES: its name is that of " + prefix +
                   "CDROM/DATA/CITALOG.RES, the game's own copy, found after it: its "
                   "sounds go into out/BACKUP-DATA/\n"),
        std::string::npos)
        << r.err;
    std::vector<std::pair<std::string, Bytes>> top = game;
    top.insert(top.end(), linked.begin(), linked.end());
    top.insert(top.end(), other.begin(), other.end());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(contents(at("out")), top);
    EXPECT_EQ(contents(at("out/BACKUP-DATA")), backup);
  }
  // Where the game's copy comes first, the later one is said as before.
  ASSERT_TRUE(shell(at("tree"), "bsdtar --format zip -cf ../first.zip CDROM BACKUP"));
  const ToolRun r = run(dir.path(), {"first.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kv1sndx: first.zip:BACKUP/DATA/CITALOG.RES: its name is that of "
                       "first.zip:CDROM/DATA/CITALOG.RES, found before it: its sounds go into "
                       "first/BACKUP-DATA/\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(contents(at("first/BACKUP-DATA")), backup);
}

TEST_F(Disc, ADamagedSectorCostsOnlyWhatLiesInIt) {
  // The sector that holds byte `into` of `file`, which must occur in the image: for a file that
  // starts at byte 61440, byte 100 lies in sector 61540 / 2048 = 30.
  const auto sectorof = [&](const Bytes& file, std::size_t into) {
    const auto at = std::search(iso.begin(), iso.end(), file.begin(), file.end());
    return static_cast<std::size_t>(at - iso.begin() + static_cast<std::ptrdiff_t>(into)) / 2048;
  };
  const Bytes readme(100, 'x');
  // A sector of zeros inside CITALOG.RES, in its last sound; and the
  // only sector of a file nothing needs in mode 2 form 2, as video is.
  const std::size_t last = citalog.size() - 100;
  Bytes raw = rawsectors(iso, 2);
  const std::size_t bad = sectorof(citalog, last);
  // All 2352 bytes are cleared, the sync pattern at the front among them, and it is the missing
  // pattern that the message reports.
  std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(bad * 2352), 2352, 0);
  writefile(at("bad.bin"), raw);
  Bytes video = rawsectors(iso, 2);
  // Only the form 2 bit of the submode is set; its other bits stay. The sector belongs to
  // README.TXT, so the run is expected to end with status 0 and without an extra warning.
  video[sectorof(readme, 0) * 2352 + 18] |= 0x20;
  writefile(at("video.bin"), video);

  const ToolRun r = run(dir.path(), {"bad.bin"});
  EXPECT_EQ(r.status, 1);
  const auto start = std::search(iso.begin(), iso.end(), citalog.begin(), citalog.end());
  // Where the damage begins, counted within CITALOG.RES. If the file started at byte 61440 and
  // sector 33 were bad, this would be 67584 - 61440 = 6144. It cannot fall below zero, since a
  // file in an ISO starts on a sector boundary.
  const std::size_t inside = bad * 2048 - static_cast<std::size_t>(start - iso.begin());
  EXPECT_NE(r.err.find("kv1sndx: bad.bin:CDROM/DATA/CITALOG.RES: bytes " + std::to_string(inside) +
                       " to "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("were read as zeros: sector " + std::to_string(bad) +
                       " of the image is damaged (it has no sync pattern); the sound there, "
                       "bad/citalog2.wav, holds wrong bytes\n"),
            std::string::npos)
      << r.err;
  // Every sound but the one the sector falls in is as the copied-out file gives it.
  auto got = contents(at("bad"));
  ASSERT_EQ(got.size(), expected.size());
  // Index 1 is citalog2.wav in both sorted lists. It must differ, which proves that the damage
  // reached a sound; it is then dropped from both so that the other three can be compared exactly.
  EXPECT_NE(got[1], expected[1]) << "the last sound of citalog holds the zeros";
  got.erase(got.begin() + 1);
  auto want = expected;
  want.erase(want.begin() + 1);
  EXPECT_EQ(got, want);

  const ToolRun v = run(dir.path(), {"video.bin"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.err, lines(reference.err, "video", "video.bin:"));
  EXPECT_EQ(contents(at("video")), expected);
}

TEST_F(Disc, EachSectorIsCheckedByItsCodesAndRepairedWhereTheyCan) {
  const auto start = std::search(iso.begin(), iso.end(), citalog.begin(), citalog.end());
  const std::size_t last = static_cast<std::size_t>(start - iso.begin()) + citalog.size() - 100;
  const std::size_t bad = last / 2048;  // in citalog's last sound
  const Bytes whole = withcodes(rawsectors(iso, 1));
  // `sector` of the image with `count` of its bytes from 16 on changed,
  // `every` bytes apart.
  const auto damaged = [&](std::size_t sector, std::size_t count, std::size_t every) {
    Bytes raw = whole;
    for (std::size_t i = 0; i < count; ++i) raw[sector * 2352 + 16 + i * every] ^= 0x5A;
    return raw;
  };

  // Four wrong bytes: repaired, and said; every sound as copied out.
  writefile(at("fixed.bin"), damaged(bad, 4, 301));
  const ToolRun r = run(dir.path(), {"fixed.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, lines(reference.err, "fixed", "fixed.bin:") + "kv1sndx: fixed.bin: sector " +
                       std::to_string(bad) +
                       " of the image was damaged and repaired by its error correction codes\n");
  EXPECT_EQ(contents(at("fixed")), expected);

  // Too much for the codes: read as zeros, and the sound there named.
  writefile(at("lost.bin"), damaged(bad, 600, 3));
  const ToolRun l = run(dir.path(), {"lost.bin"});
  EXPECT_EQ(l.status, 1);
  EXPECT_NE(l.err.find("were read as zeros: sector " + std::to_string(bad) +
                       " of the image is damaged (its error detection code does not match, and "
                       "its error correction codes cannot repair it); the sound there, "
                       "lost/citalog2.wav, holds wrong bytes\n"),
            std::string::npos)
      << l.err;
  auto got = contents(at("lost"));
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_NE(got[1], expected[1]);
  got.erase(got.begin() + 1);
  auto want = expected;
  want.erase(want.begin() + 1);
  EXPECT_EQ(got, want);

  // The volume's descriptor past repair: that sector is named, not "no
  // resource file".
  writefile(at("volume.bin"), damaged(16, 600, 3));
  const ToolRun v = run(dir.path(), {"volume.bin"});
  EXPECT_EQ(v.status, 1);
  EXPECT_NE(v.err.find("kv1sndx: volume.bin: sector 16 of the image is damaged (its error "
                       "detection code does not match"),
            std::string::npos)
      << v.err;
}

TEST_F(Disc, ACHDImageIsSaidHowToConvert) {
  // A CHD's header is all the tool looks at.
  const Bytes chd{'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D', 0, 0, 0, 124};
  writefile(at("Game (Disc 1).chd"), chd);
  const ToolRun r = run(dir.path(), {"-d", "out", "Game (Disc 1).chd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kv1sndx: Game (Disc 1).chd: cannot read: it is a CHD image, which kv1sndx does not "
            "read: convert it first with chdman extractcd -i 'Game (Disc 1).chd' -o 'Game (Disc "
            "1).cue'\n");
  EXPECT_FALSE(fs::exists(at("out"))) << "the folder made for its sounds is left empty";
  fs::rename(at("Game (Disc 1).chd"), at("game.chd"));
  ASSERT_TRUE(shell(dir.path(), "bsdtar --format zip -cf chd.zip game.chd"));
  const ToolRun z = run(dir.path(), {"chd.zip"});
  EXPECT_EQ(z.status, 1);
  EXPECT_NE(z.err.find("kv1sndx: chd.zip:game.chd: cannot read: it is a CHD image, which kv1sndx "
                       "does not read: unpack it, then convert it with chdman extractcd -i "
                       "game.chd -o game.cue\n"),
            std::string::npos)
      << z.err;
}

TEST_F(Disc, AZeroedChunkHeaderIsSaidToHaveCostARecording) {
  // Forty recordings of 1,500 samples: a sector of zeros that holds a
  // whole chunk header also holds the end of the recording before it.
  ResBuilder many;
  for (int i = 0; i < 40; ++i) many.chunk(ramp(1500, static_cast<std::uint8_t>(i)));
  const Bytes logs = many.image();
  fs::create_directories(at("many/CDROM/DATA"));
  writefile(at("many/CDROM/DATA/CITALOG.RES"), logs);
  ASSERT_TRUE(makeiso(at("many"), at("many.iso")));
  const Bytes image = readfile(at("many.iso"));
  const std::size_t start = static_cast<std::size_t>(
      std::search(image.begin(), image.end(), logs.begin(), logs.end()) - image.begin());
  std::size_t header = 0;  // a chunk whose header lies in one sector, not its first
  for (std::size_t at = start + 2530; at < start + logs.size(); at += 2530) {
    if (at % 2048 < 2048 - 1030 && at % 2048 > 0) {
      header = at;
      break;
    }
  }
  ASSERT_NE(header, 0U);
  Bytes raw = rawsectors(image, 1);
  std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(header / 2048 * 2352), 2352, 0);
  writefile(at("lost.bin"), raw);
  const ToolRun r = run(dir.path(), {"lost.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds wrong bytes, and a recording may have been lost there\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(contents(at("lost")).size(), 39U);
}

TEST_F(Disc, EveryNameInAnArchiveIsReadOrSaidWhyNot) {
  // A gzipped tar: CITALOG.RES with two other names (hard links),
  // FRNALOG.RES and GERALOG.RES; a hard link to an entry that is not in it;
  // a symbolic link with a resource file's name. A zip with ./ and ../ in
  // front of two resource files of one name.
  const char* const make = R"(
import io, tarfile, zipfile
data = open("tree/CDROM/DATA/CITALOG.RES", "rb").read()
t = tarfile.open("links.tar.gz", "w:gz")
i = tarfile.TarInfo("CDROM/DATA/CITALOG.RES")
i.size = len(data)
t.addfile(i, io.BytesIO(data))
for name, to, kind in (("CDROM/DATA/FRNALOG.RES", "CDROM/DATA/CITALOG.RES", tarfile.LNKTYPE),
                       ("CDROM/DATA/GERALOG.RES", "CDROM/DATA/CITALOG.RES", tarfile.LNKTYPE),
                       ("CDROM/DATA/FRNBARK.RES", "CDROM/DATA/GONE.RES", tarfile.LNKTYPE),
                       ("CDROM/DATA/GERBARK.RES", "../elsewhere/GERBARK.RES", tarfile.SYMTYPE)):
    i = tarfile.TarInfo(name)
    i.type = kind
    i.linkname = to
    t.addfile(i)
t.close()
z = zipfile.ZipFile("dots.zip", "w")
z.writestr(zipfile.ZipInfo("./CITALOG.RES"), data)
z.writestr(zipfile.ZipInfo("../CITALOG.RES"), data)
z.close()
)";
  writefile(at("make.py"), Bytes(make, make + std::strlen(make)));
  ASSERT_TRUE(shell(dir.path(), "python3 make.py"));
  const ToolRun r = run(dir.path(), {"links.tar.gz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kv1sndx: links.tar.gz:CDROM/DATA/GERBARK.RES: cannot read: it is a symbolic link (to "
            "../elsewhere/GERBARK.RES), which is not followed: the file it names is read where it "
            "is\n"
            "kv1sndx: links.tar.gz:CDROM/DATA/FRNBARK.RES: cannot read: it is another name of "
            "CDROM/DATA/GONE.RES, which is not in the archive\n");
  // The sounds of CITALOG.RES under each of its three names.
  const auto sounds = contents(at("links"));
  ASSERT_EQ(sounds.size(), 6U);
  for (const char* stem : {"citalog", "frnalog", "geralog"}) {
    for (int n = 1; n <= 2; ++n) {
      const std::string name = std::string(stem) + std::to_string(n) + ".wav";
      const auto it = std::find_if(sounds.begin(), sounds.end(),
                                   [&](const auto& f) { return f.first == name; });
      ASSERT_NE(it, sounds.end()) << name;
      EXPECT_EQ(it->second, expected[static_cast<std::size_t>(n - 1)].second) << name;
    }
  }

  const ToolRun d = run(dir.path(), {"dots.zip"});
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(contents(at("dots")).size(), 2U);
  EXPECT_EQ(contents(at("dots/up")).size(), 2U) << d.err;
}

// A loop device of `image`, as a disc in its drive; removed with it.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& image) {
    const fs::path name = image.parent_path() / "loop.name";
    if (!shell(image.parent_path(),
               "(losetup -f --show -r '" + image.string() + "' > '" + name.string() + "')")) {
      return;
    }
    const Bytes got = readfile(name);
    device_.assign(got.begin(), got.end());
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
  }
  ~LoopDevice() {
    if (!device_.empty()) shell("/", "losetup -d " + device_);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  LoopDevice(LoopDevice&&) = delete;
  LoopDevice& operator=(LoopDevice&&) = delete;
  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

TEST_F(Disc, TheDiscInItsDriveIsReadPastItsScratches) {
  if (windows()) GTEST_SKIP() << "a device is read as a folder (D:) on Windows";
  const LoopDevice loop(at("game.iso"));
  if (loop.device().empty()) GTEST_SKIP() << "no loop device can be made here (root, losetup)";
  // Read whole: as an image, its sounds in a folder named after its label.
  const ToolRun r = run(dir.path(), {loop.device()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contents(at("KORVANE")), expected);
  fs::remove_all(at("KORVANE"));

  // One sector of citalog's last sound cannot be read: read as zeros,
  // said, and every other sound written.
  const auto start = std::search(iso.begin(), iso.end(), citalog.begin(), citalog.end());
  const std::size_t bad =
      (static_cast<std::size_t>(start - iso.begin()) + citalog.size() - 100) / 2048;
  ToolOptions o;
  o.args = {loop.device()};
  o.env = preloading(FAILREAD_SO);
  o.env.emplace_back("KV1SNDX_FAIL_NAME", fs::path(loop.device()).filename().string());
  o.env.emplace_back("KV1SNDX_FAIL_AT", std::to_string(bad * 2048));
  o.env.emplace_back("KV1SNDX_FAIL_UNTIL", std::to_string(bad * 2048 + 2048));
  const ToolRun s = runtool(dir.path(), o);
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("were read as zeros: sector " + std::to_string(bad) +
                       " of the image is damaged (the disc could not be read there); the sound "
                       "there, KORVANE/citalog2.wav, holds wrong bytes\n"),
            std::string::npos)
      << s.err;
  auto got = contents(at("KORVANE"));
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_NE(got[1], expected[1]);
  got.erase(got.begin() + 1);
  auto want = expected;
  want.erase(want.begin() + 1);
  EXPECT_EQ(got, want);
}

TEST_F(Disc, AnEcmImageIsUnpackedAndChecked) {
  // Every data sector with its codes, one packed down to its user data,
  // the image's last bytes (a sector cut short) kept as they are.
  Bytes raw = withcodes(rawsectors(iso, 1));
  // The last sector is left with 1352 bytes, too few to be packed as a sector.
  raw.resize(raw.size() - 1000);
  const Bytes packed = ecmof(raw);
  // A packed mode 1 sector needs little more than its 2048 bytes of data out of 2352, about 87
  // percent, so falling below nine tenths shows that the sectors were not just copied.
  ASSERT_LT(packed.size(), raw.size() * 9 / 10) << "the sectors were packed";
  writefile(at("game.bin.ecm"), packed);
  const ToolRun r = run(dir.path(), {"game.bin.ecm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, lines(reference.out, "game", "game.bin.ecm:"));
  EXPECT_EQ(contents(at("game")), expected);
  fs::remove_all(at("game"));

  // One byte of user data changed: what it unpacks to fails its checksum.
  Bytes changed = packed;
  // The codes of that sector are worked out from its data on unpacking and so agree with the
  // changed byte; only the checksum over the whole image can tell.
  changed[changed.size() / 2] ^= 0x40;
  writefile(at("game.bin.ecm"), changed);
  const ToolRun d = run(dir.path(), {"game.bin.ecm"});
  EXPECT_EQ(d.status, 1);
  EXPECT_NE(d.err.find("kv1sndx: game.bin.ecm: damaged: what it unpacks to does not match its "
                       "checksum; its sounds may hold wrong bytes\n"),
            std::string::npos)
      << d.err;
}

TEST_F(Disc, ASheetsDataTrackIsReadFromWhereItStartsInItsFile) {
  // One file for the whole disc, its audio first: the data track starts
  // 100 sectors (00:01:25) into it, as its sheet says, and the sectors
  // before are noise no reader of the track may take for its own.
  Bytes mixed(100 * 2352);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const Bytes data = rawsectors(iso, 1);
  mixed.insert(mixed.end(), data.begin(), data.end());
  writefile(at("mixed.bin"), mixed);
  const std::string sheet =
      "FILE \"mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 MODE1/2352\n    INDEX 01 00:01:25\n";
  writefile(at("mixed.cue"), Bytes(sheet.begin(), sheet.end()));
  ascopied("mixed.cue", "mixed", "mixed.cue:", "CDROM/DATA/");
  // A track that would start past the file's end is said to.
  const std::string past =
      "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 60:00:00\n";
  writefile(at("past.cue"), Bytes(past.begin(), past.end()));
  const ToolRun r = run(dir.path(), {"past.cue"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kv1sndx: past.cue: cannot read: its data track starts past the end of the image "
            "(past.cue)\n");
}

TEST_F(Disc, ASheetFindsItsImageBesideItAsTheImageIsNamedThere) {
  writefile(at("Game.BIN"), rawsectors(iso, 1));
  const std::pair<std::string, std::string> sheets[] = {
      {"FILE \"game.bin\" BINARY\n", ""},  // another case than on disk
      {"FILE \"C:\\Rips\\Game.BIN\" BINARY\n",
       "kv1sndx: abs.cue: the image it names, C:\\Rips\\Game.BIN, is read from beside it: "
       "Game.BIN\n"},
      {"FILE \"/home/me/rips/Game.BIN\" BINARY\n",
       "kv1sndx: abs.cue: the image it names, /home/me/rips/Game.BIN, is read from beside it: "
       "Game.BIN\n"},
  };
  // A name that differs only in case is accepted silently. For a full path of another system only
  // the last part is used, and the user is told, since it is not the place the sheet names.
  for (const auto& [file, said] : sheets) {
    SCOPED_TRACE(file);
    const std::string sheet = file + "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    writefile(at("abs.cue"), Bytes(sheet.begin(), sheet.end()));
    const ToolRun r = run(dir.path(), {"abs.cue"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The note about the image comes before the warnings about its sounds, because the image is
    // found first.
    EXPECT_EQ(r.err, said + lines(reference.err, "abs", "abs.cue:"));
    EXPECT_EQ(contents(at("abs")), expected);
    fs::remove_all(at("abs"));
  }
  // What is not a regular file is not read: a pipe would wait for ever.
  ASSERT_EQ(mkfifo(at("pipe.bin").c_str(), 0600), 0);
  // The name without quotes and the lines without indents still count as a sheet, as the message
  // shows by naming pipe.bin.
  const std::string sheet = "FILE pipe.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  writefile(at("pipe.cue"), Bytes(sheet.begin(), sheet.end()));
  const ToolRun r = run(dir.path(), {"pipe.cue"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kv1sndx: pipe.cue: cannot read: the image it names, pipe.bin, is no regular file (a "
            "pipe or a device): not read\n");
}

TEST_F(Disc, AFolderThatCannotBeMadeIsSaidOnce) {
  // A regular file already has the name that the folder for the sounds of game.iso would take.
  writefile(at("game"), Bytes{'x'});
  fs::create_directories(at("elsewhere"));
  // A link to a folder that could be written to, so only a check of the link itself keeps the
  // sounds out of "elsewhere".
  fs::create_directory_symlink(at("elsewhere"), at("linked"));
  fs::copy_file(at("game.iso"), at("linked.iso"));
  const std::pair<std::string, std::string> cases[] = {
      {"game.iso",
       "kv1sndx: game: cannot make the folder for its sounds: File exists; name another "
       "with -d DIR\n"},
      {"linked.iso",
       "kv1sndx: linked: cannot make the folder for its sounds: a symbolic link has "
       "its name, which is not followed; name another with -d DIR\n"},
  };
  for (const auto& [input, said] : cases) {
    // Wine shows a Unix link as what it leads to: the README says so.
    if (testkit::windows() && input == "linked.iso") continue;
    const ToolRun r = run(dir.path(), {input});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The image holds four sounds; comparing the whole of standard error shows that the reason is
    // given once and not for each of them.
    EXPECT_EQ(r.err, said);
  }
  // Nothing was written through the link, and the file in the way still has its one byte.
  EXPECT_TRUE(testkit::windows() || fs::is_empty(at("elsewhere")));
  EXPECT_EQ(readfile(at("game")), Bytes{'x'});
}

// An entry that unpacks to more than any disc holds is given up as a zip
// bomb: a sparse file in a tar claims 10 GiB at almost no cost, and the
// bound stops it at once, before a byte of its holes is scanned.
TEST_F(Disc, AnEntryLargerThanAnyDiscIsGivenUp) {
  fs::create_directories(at("bomb/CDROM/DATA"));
  ASSERT_TRUE(
      shell(at("bomb/CDROM/DATA"), "truncate -s 10G CITALOG.RES && (printf MOVI >> CITALOG.RES)"));
  if (!shell(at("bomb"), "tar --sparse -cf ../bomb.tar CDROM")) GTEST_SKIP() << "no GNU tar";
  fs::remove_all(at("bomb"));
  ASSERT_LT(fs::file_size(at("bomb.tar")), 1U << 20);
  const ToolRun r = run(dir.path(), {"bomb.tar"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bomb.tar:CDROM/DATA/CITALOG.RES: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("it unpacks to more than 9 GiB, more than any disc holds: not read further"),
            std::string::npos)
      << r.err;

  // An entry past 4 GiB (a DVD's), but within the bound, is read to its end.
  fs::create_directories(at("big/CDROM/DATA"));
  ASSERT_TRUE(
      shell(at("big/CDROM/DATA"), "truncate -s 5G CITALOG.RES && (printf MOVI >> CITALOG.RES)"));
  ASSERT_TRUE(shell(at("big"), "tar --sparse -cf ../big.tar CDROM"));
  fs::remove_all(at("big"));
  const ToolRun b = run(dir.path(), {"-l", "big.tar"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.err.find("big.tar:CDROM/DATA/CITALOG.RES: byte 5368709120: end of file inside a "
                       "chunk header"),
            std::string::npos)
      << b.err;
}

}  // namespace
}  // namespace kv1sndx
