// The command line, parsed in-process and run through the built tool.
#include "cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "KV1SNDX.h"
#include "discimage.h"
#include "expected.h"
#include "infolder.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using namespace testkit;  // the fixtures, the runner, the expected bytes
using Job = Settings::Job;

TEST(ParseArgs, OptionsInTheirUsualForms) {
  struct Case {
    std::vector<std::string> args;
    Job job;
    std::vector<std::string> files;
    std::string output;  // or, for misuse, the problem
  };
  const Case cases[] = {
      {{}, Job::dialogue, {}, ""},
      {{"a.res", "b.res"}, Job::extract, {"a.res", "b.res"}, ""},
      {{"a.res", "-o", "x/s"}, Job::extract, {"a.res"}, "x/s"},
      {{"--output=x/s", "a.res"}, Job::extract, {"a.res"}, "x/s"},
      {{"-ox/s", "a.res"}, Job::extract, {"a.res"}, "x/s"},
      {{"-lo", "s", "a.res"}, Job::list, {"a.res"}, "s"},
      {{"--list", "a.res", "b.res"}, Job::list, {"a.res", "b.res"}, ""},
      {{"-", "-o", "s"}, Job::extract, {"-"}, "s"},
      {{"--", "-x.res", "--list"}, Job::extract, {"-x.res", "--list"}, ""},
      {{"a.res", "--help", "--bogus"}, Job::misuse, {}, "unrecognized option '--bogus'"},
      {{"a.res", "-V"}, Job::version, {"a.res"}, ""},
      {{"-V", "-h"}, Job::help, {}, ""},
      {{"-x"}, Job::misuse, {}, "invalid option -- 'x'"},
      {{"a.res", "-o"}, Job::misuse, {}, "option requires an argument -- 'o'"},
      {{"a.res", "--output"}, Job::misuse, {}, "option '--output' requires an argument"},
      {{"-o", "s", "a.res", "b.res"}, Job::misuse, {}, "-o BASE goes with exactly one FILE"},
      {{"-o", "", "a.res"}, Job::misuse, {}, "-o BASE needs a base name that is not empty"},
      {{"-"}, Job::misuse, {}, "'-' (standard input) needs -o BASE"},
      {{"-l"}, Job::misuse, {}, "no FILE given"},
      {{""}, Job::misuse, {}, "a FILE name is empty"},
      // Long options cut short as long as only one begins so.
      {{"--out=x/s", "a.res"}, Job::extract, {"a.res"}, "x/s"},
      {{"--li", "a.res"}, Job::list, {"a.res"}, ""},
      {{"--vers"}, Job::version, {}, ""},
      {{"--help=x"}, Job::misuse, {}, "option '--help' doesn't allow an argument"},
      {{"--no-read-ahead", "a.res"}, Job::extract, {"a.res"}, ""},
      {{"--outputs=x", "a.res"}, Job::misuse, {}, "unrecognized option '--outputs'"},
      {{"-dout", "a.res", "b.iso"}, Job::extract, {"a.res", "b.iso"}, ""},
      {{"-d", "out", "-o", "s", "a.res"}, Job::misuse, {}, "-o BASE and -d DIR do not go together"},
      {{"--directory=", "a.res"}, Job::misuse, {}, "-d DIR needs a folder name that is not empty"},
      {{"a.res", "-d"}, Job::misuse, {}, "option requires an argument -- 'd'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const Settings s = parseargs(c.args);
    EXPECT_EQ(s.job, c.job);
    if (c.job == Job::misuse) {
      EXPECT_EQ(s.problem, c.output);
    } else if (c.job != Job::help && c.job != Job::version) {
      EXPECT_EQ(s.batch.files, c.files);
      EXPECT_EQ(s.batch.output, c.output);
    }
  }
}

TEST(ParseArgs, TheBaseIsThePathWithoutItsExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"copy/citalog.res", "copy/citalog"}, {"citalog", "citalog"},
      {"a.b/citalog", "a.b/citalog"},       {"x/.res", "x/.res"},
      {"C:\\CD\\ger.res", "C:\\CD\\ger"},   {"v1.2.res", "v1.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(basefor(c.first), c.second) << c.first;
}

class Cli : public InFolder {
 protected:
  ToolRun with(const std::vector<std::string>& args, std::optional<std::string> in = "") const {
    ToolOptions o;
    o.args = args;
    o.answers = std::move(in);
    o.seconds = 20;
    return runtool(dir.path(), o);
  }
  std::size_t files() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  }
};

TEST_F(Cli, HelpAndVersion) {
  const ToolRun help = with({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kv1sndx ", 0), 0U) << help.out;
  EXPECT_NE(help.out.find("-o, --output BASE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(with({"-h"}).out, help.out);
  for (const char* v : {"-V", "--version"}) {
    const ToolRun r = with({v});
    EXPECT_EQ(r.status, 0);
    // GNU's form: the name and version, then the copyright and the licence.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "kv1sndx " KV1SNDX_VERSION "\n");
    EXPECT_NE(r.out.find("\nCopyright (C) 2026 kv1sndx developers\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nLicense MIT: "), std::string::npos);
  }
  // Where standard output cannot be written, the system's reason is said.
  if (!testkit::windows() && fs::exists("/dev/full")) {
    ToolOptions o;
    o.args = {"--help"};
    o.stdoutpath = "/dev/full";
    const ToolRun full = runtool(dir.path(), o);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kv1sndx: standard output: No space left on device\n");
  }
}

TEST_F(Cli, MisuseWritesNothingAndEndsWithStatus2) {
  writefile(at("a.res"), ResBuilder().chunk(kA).image());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus", "a.res"}, "unrecognized option '--bogus'"},
      {{"a.res", "-o"}, "option requires an argument -- 'o'"},
      {{"-o", "s", "a.res", "a.res"}, "-o BASE goes with exactly one FILE"},
      {{"-"}, "'-' (standard input) needs -o BASE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    const ToolRun r = with(c.first);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kv1sndx: " + c.second + "\nTry 'kv1sndx --help' for more information.\n");
    EXPECT_EQ(files(), 1U);
  }
}

// The same run as answering the prompts with the file and the base name.
TEST_F(Cli, OutputOptionIsTheDialoguesRun) {
  Bytes image = ResBuilder().raw("M").chunk(kA).chunk(kB).image();
  image.resize(image.size() - 100);
  writefile(at("in.res"), image);
  fs::create_directory(at("d"));
  fs::create_directory(at("c"));
  ToolOptions o;
  o.answers = "in.res d/log\n";
  const ToolRun asked = runtool(dir.path(), o);
  fs::rename(at("d"), at("c"));
  fs::create_directory(at("d"));
  const ToolRun given = with({"in.res", "-o", "d/log"});
  EXPECT_EQ(given.status, asked.status);
  EXPECT_EQ(kDialogue + given.out, asked.out);
  EXPECT_EQ(given.err, asked.err);
  EXPECT_NE(given.err, "");  // the cut-off sound is warned about, the same way
  for (const char* f : {"log1.wav", "log2.wav"}) {
    EXPECT_EQ(readfile(at("d") / f), readfile(at("c") / f)) << f;
  }
  EXPECT_EQ(readfile(at("d/log1.wav")), wav(kA));
}

// Each FILE's sounds land next to it; one that fails does not stop the rest.
TEST_F(Cli, SeveralFilesOneFailing) {
  fs::create_directory(at("copy"));
  writefile(at("copy/citalog.res"), ResBuilder().chunk(kA).chunk(kB).image());
  writefile(at("gerbark.res"), ResBuilder().chunk(kB).image());
  const ToolRun r = with({"copy/citalog.res", "missing.res", "gerbark.res"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "File: copy/citalog1.wav   \tSize: 2 KB\n"
            "File: copy/citalog2.wav   \tSize: 1 KB\n"
            "File: gerbark1.wav   \tSize: 1 KB\n");
  EXPECT_EQ(r.err, "kv1sndx: missing.res: cannot open for reading: No such file or directory\n");
  EXPECT_EQ(readfile(at("copy/citalog1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("copy/citalog2.wav")), wav(kB));
  EXPECT_EQ(readfile(at("gerbark1.wav")), wav(kB));

  const ToolRun alone = with({"gerbark.res"});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.out, "File: gerbark1.wav   \tSize: 1 KB\n");
}

TEST_F(Cli, StandardInputAsTheFile) {
  const Bytes image = ResBuilder().chunk(kA).raw("\r\n\x1A").chunk(ramp(300, 0x0A)).image();
  const ToolRun r = with({"-", "-o", "p"}, std::string(image.begin(), image.end()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "File: p1.wav   \tSize: 2 KB\nFile: p2.wav   \tSize: 0 KB\n");
  EXPECT_EQ(readfile(at("p1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("p2.wav")), wav(ramp(300, 0x0A)));
}

// A listing writes nothing, warns as a run does, and names what a run writes.
TEST_F(Cli, ListAgreesWithARun) {
  Bytes image = ResBuilder().raw("junk M").chunk(kA).raw("MOVI").chunk(kB).image();
  image.resize(image.size() - 1000);
  writefile(at("in.res"), image);
  const ToolRun listed = with({"--list", "in.res"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "     #        offset     samples   seconds  file\n"
            "     1             6        3000      0.14  in1.wav\n"
            "     2          4040         500      0.02  in2.wav\n"
            "in.res: 2 chunks, 0.16 seconds\n");
  EXPECT_EQ(files(), 1U);
  const ToolRun ran = with({"in.res"});
  EXPECT_EQ(ran.err, listed.err);
  EXPECT_EQ(readfile(at("in2.wav")), wav(Bytes(kB.begin(), kB.begin() + 500)));
  EXPECT_EQ(files(), 3U);
}

TEST_F(Cli, OddNames) {
  const std::string folder =
      "Gr\xC3\xB6\xC3\x9F"
      "e";                                              // Größe
  const std::string name = "\xE3\x83\xAD\xE3\x82\xB0";  // ログ
  fs::create_directory(at(folder));
  writefile(at(folder + "/" + name + ".res"), ResBuilder().chunk(kB).image());
  writefile(at("-x.res"), ResBuilder().chunk(kA).image());
  const ToolRun r = with({"--", folder + "/" + name + ".res", "-x.res"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readfile(at(folder + "/" + name + "1.wav")), wav(kB));
  EXPECT_EQ(readfile(at("-x1.wav")), wav(kA));
}

// `n` short sounds, each told apart by its first byte.
Bytes numbered(int n, std::uint8_t tag) {
  ResBuilder b;
  for (int i = 1; i <= n; ++i) b.chunk(ramp(40 + i, static_cast<std::uint8_t>(tag + i)));
  return b.image();
}

// No sound written earlier in a run is replaced later in it: FILEs whose
// sounds take the same names are refused before anything is written, and
// a sound whose name only meets an earlier FILE's on the way is not
// written, the rest of its FILE neither; the run goes on with the next.
TEST_F(Cli, SeveralFilesNeverReplaceAnEarlierSound) {
  const std::string samebase = "a.res and a.dat would give their sounds the same names";
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"a.res", "a.dat"},
       2,
       "kv1sndx: " + samebase + "\nTry 'kv1sndx --help' for more information.\n"},
      {{"./a.res", "a.res"},
       2,
       "kv1sndx: ./a.res and a.res would give their sounds the same names\n"
       "Try 'kv1sndx --help' for more information.\n"},
      {{"x.res", "x1.res", "y.res"},
       1,
       "kv1sndx: x1.res: sound 1 not written: x11.wav holds sound 11 of x.res from this run; "
       "the rest of x1.res is not extracted\n"},
      {{"x1.res", "x.res"},
       1,
       "kv1sndx: x.res: sound 11 not written: x11.wav holds sound 1 of x1.res from this run; "
       "the rest of x.res is not extracted\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& f : c.files) shown += f + " ";
    SCOPED_TRACE(shown);
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
    writefile(at("a.res"), numbered(2, 0x10));
    writefile(at("a.dat"), numbered(2, 0x20));
    writefile(at("x.res"), numbered(12, 0x30));
    writefile(at("x1.res"), numbered(2, 0x50));
    writefile(at("y.res"), numbered(1, 0x60));

    const ToolRun r = with(c.files);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(files(), 5U);
      continue;
    }
    // Every sound of the first FILE is there as it wrote it.
    const bool xfirst = c.files[0] == "x.res";
    for (int i = 1; i <= (xfirst ? 12 : 2); ++i) {
      const std::string name = (xfirst ? "x" : "x1") + std::to_string(i) + ".wav";
      EXPECT_EQ(readfile(at(name)),
                wav(ramp(40 + i, static_cast<std::uint8_t>((xfirst ? 0x30 : 0x50) + i))))
          << name;
    }
    const auto lines = [](const std::string& base, int from, int to) {
      std::string said;
      for (int i = from; i <= to; ++i)
        said += "File: " + base + std::to_string(i) + ".wav   \tSize: 0 KB\n";
      return said;
    };
    if (xfirst) {
      EXPECT_EQ(r.out, lines("x", 1, 12) + lines("y", 1, 1));  // the next FILE still runs
      EXPECT_EQ(readfile(at("y1.wav")), wav(ramp(41, 0x61)));
    } else {
      // x.res wrote its first ten sounds, then stopped at x11.wav.
      EXPECT_EQ(r.out, lines("x1", 1, 2) + lines("x", 1, 10));
      EXPECT_EQ(readfile(at("x10.wav")), wav(ramp(50, 0x3A)));
    }
  }
}

// Names that differ only in case are one name to Windows.
TEST_F(Cli, NamesInAnotherCaseAreTheSameOnWindows) {
  writefile(at("A.res"), numbered(1, 0x10));
  writefile(at("a.dat"), numbered(1, 0x20));
  const ToolRun r = with({"A.res", "a.dat"});
  if (testkit::windows()) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "kv1sndx: A.res and a.dat would give their sounds the same names\n"
              "Try 'kv1sndx --help' for more information.\n");
    EXPECT_EQ(files(), 2U);
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(at("A1.wav")), wav(ramp(41, 0x11)));
    EXPECT_EQ(readfile(at("a1.wav")), wav(ramp(41, 0x21)));
  }
}

// Windows takes some names for devices (a printer, the console) and cuts
// a dot or blank off the end of others: no sound goes there and no such
// FILE is read as the device, where Linux takes every one as a file.
TEST_F(Cli, NamesWindowsTakesForDevicesAreRefusedThere) {
  writefile(at("x.res"), numbered(2, 0x10));
  writefile(at("NUL.res"), numbered(1, 0x20));
  const std::string device =
      " for a device (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 are devices, whatever "
      "follows a dot)\n";
  const ToolRun printer = with({"-o", "LPT", "x.res"});
  const ToolRun nul = with({"-l", "NUL.res"});
  const ToolRun blank = with({"-d", "out ", "x.res"});
  if (testkit::windows()) {
    EXPECT_EQ(printer.status, 1);
    EXPECT_EQ(
        printer.err,
        "kv1sndx: LPT1.wav: cannot open for writing: Windows takes the name LPT1.wav" + device);
    EXPECT_EQ(nul.status, 1);
    EXPECT_EQ(nul.err,
              "kv1sndx: NUL.res: cannot open for reading: Windows takes the name NUL.res" + device);
    EXPECT_EQ(blank.status, 1);
    EXPECT_EQ(blank.err,
              "kv1sndx: out : cannot make the folder: Windows cuts the dot or blank at the end of "
              "the name \"out \", which would then name another file\n");
    EXPECT_FALSE(fs::exists(at("out")));
    EXPECT_EQ(files(), 2U);
  } else {
    EXPECT_EQ(printer.status, 0) << printer.err;
    EXPECT_EQ(readfile(at("LPT2.wav")), wav(ramp(42, 0x12)));
    EXPECT_EQ(nul.status, 0) << nul.err;
    EXPECT_NE(nul.out.find("NUL.res: 1 chunk, "), std::string::npos) << nul.out;
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_TRUE(fs::exists(at("out /x1.wav")));
  }
}

// A file system that folds case (a FAT stick, an SMB share, macOS's) is
// asked, whatever the system: there too names in another case are one.
TEST_F(Cli, AFewDescriptorsServeAnyNumberOfFolders) {
  if (testkit::windows()) GTEST_SKIP() << "descriptors are limited on Linux";
  // Sixty FILEs in sixty folders, two sounds each, under limits that leave
  // a few folders held open, or none (a build with the sanitizers needs a
  // few descriptors of its own).
  std::vector<std::string> files;
  for (int i = 0; i < 60; ++i) {
    const std::string folder = "d" + std::to_string(i);
    fs::create_directories(at(folder));
    writefile(at(folder + "/s.res"), numbered(2, static_cast<std::uint8_t>(i)));
    files.push_back(folder + "/s.res");
  }
  for (const long limit : {24L, 17L, 10L}) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
    ToolOptions o;
    o.args = files;
    o.descriptorlimit = limit;
    const ToolRun r = runtool(dir.path(), o);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    for (int i = 0; i < 60; ++i) {
      const std::string folder = "d" + std::to_string(i);
      EXPECT_TRUE(fs::exists(at(folder + "/s2.wav"))) << folder;
      fs::remove(at(folder + "/s1.wav"));
      fs::remove(at(folder + "/s2.wav"));
    }
  }
}

TEST_F(Cli, NamesAreFoldedAsAFileSystemThatFoldsCaseFoldsThem) {
  if (testkit::windows()) GTEST_SKIP() << "Windows folds case everywhere";
  for (const char* program : {"mkfs.exfat", "mount.exfat-fuse", "fusermount"}) {
    if (!have(program)) GTEST_SKIP() << program << " is not installed";
  }
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no FUSE here";
  ASSERT_TRUE(shell(dir.path(), "truncate -s 16M ex.img && mkfs.exfat ex.img"));
  fs::create_directory(at("stick"));
  // As root exfat-fuse mounts a block device only: a loop device of the image.
  const std::string mount =
      getuid() == 0
          ? "(losetup -f --show ex.img > ex.dev) && mount.exfat-fuse \"$(cat ex.dev)\" stick"
          : "mount.exfat-fuse ex.img stick";
  struct Unmount {
    fs::path where;
    ~Unmount() {
      shell(where, "fusermount -u stick");
      shell(where, "test ! -s ex.dev || losetup -d \"$(cat ex.dev)\"");
    }
  } unmount{dir.path()};
  if (!shell(dir.path(), mount)) GTEST_SKIP() << "FUSE refused the mount";
  for (const char* folder : {"x", "y", "ro", "blank"})
    fs::create_directories(at(std::string("stick/") + folder));
  writefile(at("stick/x/\xc3\x89.res"), numbered(1, 0x10));      // É
  writefile(at("stick/y/\xc3\xa9.res"), numbered(1, 0x20));      // é
  writefile(at("stick/x/\xe2\x84\xaa.res"), numbered(1, 0x30));  // the Kelvin sign
  writefile(at("stick/y/k.res"), numbered(1, 0x40));
  writefile(at("stick/ro/A1.wav"), numbered(1, 0x50));
  struct Case {
    std::vector<std::string> args;
    std::string names;
    bool noprobe;  // no folder can be made in the output folder
  };
  const Case cases[] = {
      {{"-d", "out", "x/\xc3\x89.res", "y/\xc3\xa9.res"},
       "x/\xc3\x89.res and y/\xc3\xa9.res",
       false},
      {{"-d", "out", "x/\xe2\x84\xaa.res", "y/k.res"}, "x/\xe2\x84\xaa.res and y/k.res", false},
      // Where the case cannot be asked by a folder of the tool's own, the
      // names already there answer: A1.wav is found as a1.wav.
      {{"-d", "ro", "x/\xc3\x89.res", "y/\xc3\xa9.res"}, "x/\xc3\x89.res and y/\xc3\xa9.res", true},
      // Where no name is there to tell, it may fold: the clash is refused.
      {{"-d", "blank", "x/\xc3\x89.res", "y/\xc3\xa9.res"},
       "x/\xc3\x89.res and y/\xc3\xa9.res",
       true},
  };
  for (const auto& [args, names, noprobe] : cases) {
    SCOPED_TRACE(names);
    ToolOptions o;
    o.args = args;
    if (noprobe) {
      o.env = testkit::preloading(FAILREAD_SO);
      o.env.emplace_back("KV1SNDX_FAIL_MKDIR", "-case");
    }
    const ToolRun r = runtool(at("stick"), o);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "kv1sndx: " + names +
                         " would give their sounds the same names\n"
                         "Try 'kv1sndx --help' for more information.\n");
  }
  EXPECT_EQ(readfile(at("stick/ro/A1.wav")), numbered(1, 0x50));
  EXPECT_FALSE(fs::exists(at("stick/out")));
  // On a file system that keeps case, the names there say so too: two
  // names in two cases are two files.
  fs::create_directories(at("ext/ro"));
  writefile(at("ext/ro/A1.wav"), numbered(1, 0x50));
  writefile(at("ext/A.res"), numbered(1, 0x10));
  writefile(at("ext/a.res"), numbered(1, 0x20));
  ToolOptions o;
  o.args = {"-d", "ro", "A.res", "a.res"};
  o.env = testkit::preloading(FAILREAD_SO);
  o.env.emplace_back("KV1SNDX_FAIL_MKDIR", "-case");
  const ToolRun r = runtool(at("ext"), o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readfile(at("ext/ro/a1.wav")).size(), readfile(at("ext/ro/A1.wav")).size());
}

TEST_F(Cli, NamesInAnotherCaseAreTheSameWhereTheFileSystemSaysSo) {
  if (testkit::windows()) GTEST_SKIP() << "Windows folds case everywhere";
  for (const char* program : {"mkfs.vfat", "fusefat", "fusermount"}) {
    if (!have(program)) GTEST_SKIP() << program << " is not installed";
  }
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no FUSE here";
  ASSERT_TRUE(shell(dir.path(), "truncate -s 16M fat.img && mkfs.vfat fat.img"));
  fs::create_directory(at("stick"));
  if (!shell(dir.path(), "fusefat -o rw+ fat.img stick")) GTEST_SKIP() << "FUSE refused the mount";
  struct Unmount {
    fs::path where;
    ~Unmount() { shell(where, "fusermount -u stick"); }
  } unmount{dir.path()};
  fs::create_directories(at("stick/d1"));
  fs::create_directories(at("stick/d2"));
  writefile(at("stick/A.res"), numbered(1, 0x10));
  writefile(at("stick/a.dat"), numbered(1, 0x20));
  writefile(at("stick/d1/A.res"), numbered(1, 0x30));
  writefile(at("stick/d2/a.res"), numbered(1, 0x40));
  struct Case {
    std::vector<std::string> args;
    std::string names;
    bool lateclose;  // the file system hears late of every close in out/
  };
  const Case cases[] = {
      {{"A.res", "a.dat"}, "A.res and a.dat", false},
      {{"-d", "out", "d1/A.res", "d2/a.res"}, "d1/A.res and d2/a.res", false},
      {{"-d", "out", "d1/A.res", "d2/a.res"}, "d1/A.res and d2/a.res", true},
  };
  for (const auto& [args, names, lateclose] : cases) {
    SCOPED_TRACE(names + (lateclose ? ", closes heard of late" : ""));
    ToolOptions o;
    o.args = args;
    if (lateclose) {
      o.env = testkit::preloading(LATECLOSE_SO);
      o.env.emplace_back("KV1SNDX_LATE_IN", fs::weakly_canonical(at("stick/out")).string());
    }
    const ToolRun r = runtool(at("stick"), o);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "kv1sndx: " + names +
                         " would give their sounds the same names\n"
                         "Try 'kv1sndx --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(at("stick")))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"A.res", "a.dat", "d1", "d2"}))
      << "no sound, no folder";
}

// A disc copied as a folder: its sounds go into a folder of its name in
// the current one, or "NAME-sounds" where that is the disc's folder itself;
// never among the disc's own files.
TEST_F(Cli, AFoldersSoundsGoIntoAFolderOfItsOwnName) {
  fs::create_directories(at("work/disc/CDROM/DATA"));
  writefile(at("work/disc/CDROM/DATA/CITALOG.RES"), numbered(2, 0x10));
  const std::pair<std::string, std::string> cases[] = {
      {"disc", "disc-sounds"},  // "disc" here is the disc itself
      {"work/disc", "disc"},
      {"work/disc/", "disc"},
  };
  for (const auto& [arg, folder] : cases) {
    SCOPED_TRACE(arg);
    fs::remove_all(at("disc"));
    fs::remove_all(at("work/disc-sounds"));
    ToolOptions o;
    o.args = {arg};
    const fs::path from = arg == "disc" ? at("work") : dir.path();
    const ToolRun r = runtool(from, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(from / folder / "citalog1.wav"));
    EXPECT_TRUE(fs::exists(from / folder / "citalog2.wav"));
    EXPECT_FALSE(fs::exists(at("work/disc/citalog1.wav")));
  }
}

// A command line refused makes nothing, not even -d's folder.
TEST_F(Cli, ARefusedCommandLineMakesNoFolder) {
  fs::create_directories(at("d1"));
  fs::create_directories(at("d2"));
  writefile(at("d1/a.res"), numbered(1, 0x10));
  writefile(at("d2/a.res"), numbered(1, 0x20));
  const ToolRun r = with({"-d", "out", "d1/a.res", "d2/a.res"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "kv1sndx: d1/a.res and d2/a.res would give their sounds the same names\n"
            "Try 'kv1sndx --help' for more information.\n");
  EXPECT_FALSE(fs::exists(at("out")));
}

// No output is an input of the same command line, read before or after.
TEST_F(Cli, NoInputOfTheRunIsEverAnOutput) {
  const Bytes three = numbered(3, 0x40);
  for (const bool later : {true, false}) {
    SCOPED_TRACE(later ? "named later" : "named earlier");
    for (const char* name : {"s11.wav", "s12.wav", "s13.wav"}) fs::remove(at(name));
    writefile(at("s.res"), numbered(1, 0x10));
    writefile(at("s1.wav"), three);
    const ToolRun r = with(later ? std::vector<std::string>{"s.res", "s1.wav"}
                                 : std::vector<std::string>{"s1.wav", "s.res"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kv1sndx: s1.wav: cannot open for writing: that is one of the input files\n");
    EXPECT_EQ(readfile(at("s1.wav")), three);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(readfile(at("s1" + std::to_string(i) + ".wav")),
                wav(ramp(40 + i, static_cast<std::uint8_t>(0x40 + i))));
    }
    // Standard output carries the progress lines alone.
    EXPECT_EQ(r.out.find("Couldn't open"), std::string::npos) << r.out;
  }
}

// Standard input that is a file is left where the reading ended, as cat
// leaves it, so that the next command goes on from there.
TEST_F(Cli, StandardInputThatIsAFileIsLeftAtItsEnd) {
  const Bytes image = ResBuilder().chunk(kA).raw("tail").image();
  writefile(at("in.res"), image);
  ToolOptions o;
  o.args = {"-", "-o", "p"};
  o.stdinfile = at("in.res");
  const ToolRun r = runtool(dir.path(), o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readfile(at("p1.wav")), wav(kA));
  EXPECT_EQ(r.stdinoffset, static_cast<long long>(image.size()));
}

// A name with a control character in it is shown quoted, as a shell reads
// it back, so that a tab cannot make a column nor a line end a line.
TEST_F(Cli, NamesWithControlCharactersAreShownQuoted) {
  if (testkit::windows()) GTEST_SKIP() << "Windows takes no control character in a name";
  writefile(at("a\tb.res"), ResBuilder().chunk(kB).image());
  const ToolRun listed = with({"--list", "a\tb.res"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "     #        offset     samples   seconds  file\n"
            "     1             0        1500      0.07  $'a\\tb1.wav'\n"
            "$'a\\tb.res': 1 chunk, 0.07 seconds\n");
  const ToolRun ran = with({"a\tb.res"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "File: $'a\\tb1.wav'   \tSize: 1 KB\n");
  EXPECT_EQ(readfile(at("a\tb1.wav")), wav(kB));
}

}  // namespace
}  // namespace kv1sndx
