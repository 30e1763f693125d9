// The built tool in surroundings that try to fool it: output names that
// lead to one file or to no file at all, answers that end early or hold a
// NUL byte, standard streams that are closed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "infolder.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using namespace testkit;  // the fixtures, the runner, the expected bytes

class Hostile : public InFolder {
 protected:
  ToolRun answer(const std::string& answers) const {
    ToolOptions o;
    o.answers = answers;
    o.seconds = 20;  // a run that waits for ever fails here instead
    return runtool(dir.path(), o);
  }
  // The names in the folder, but the input.
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename() != "in.res") names.push_back(e.path().filename().string());
    }
    return names;
  }
};

// A disk that fails a read inside the second recording: the run says so
// and ends with status 1 however the file is read, on the reading thread,
// on the run's own (--no-read-ahead), or from a pipe; the first recording is
// whole and the second is not left behind.
TEST_F(Hostile, AReadErrorOfTheDiskEndsTheRunWithStatus1) {
  if (testkit::windows()) GTEST_SKIP() << "the failing reads are made on Linux (LD_PRELOAD)";
  // Recordings of 4 MiB, so that the block that fails, however large the
  // reads, lies past the first.
  constexpr std::size_t kLong = std::size_t{4} << 20;
  ResBuilder b;
  b.chunk(ramp(kLong, 1));
  const std::size_t second = b.size();
  b.chunk(ramp(kLong, 2)).chunk(ramp(kLong, 3));
  const Bytes image = b.image();
  writefile(at("in.res"), image);
  const std::string failat = std::to_string(second + kLong / 2);
  struct Case {
    std::vector<std::string> args;
    const char* failing;
    bool piped;
  };
  const Case cases[] = {
      {{"-o", "s", "in.res"}, "in.res", false},
      {{"--no-read-ahead", "-o", "s", "in.res"}, "in.res", false},
      {{"-o", "s", "-"}, "-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.failing);
    for (const char* f : {"s1.wav", "s2.wav", "s3.wav"}) fs::remove(at(f));
    ToolOptions o;
    o.args = c.args;
    o.env = testkit::preloading(FAILREAD_SO);
    o.env.insert(o.env.end(), {{"KV1SNDX_FAIL_NAME", c.failing}, {"KV1SNDX_FAIL_AT", failat}});
    if (c.piped) o.answers = std::string(image.begin(), image.end());
    o.seconds = 20;
    const ToolRun r = runtool(dir.path(), o);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("read error: Input/output error; incomplete s2.wav removed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readfile(at("s1.wav")), wav(ramp(kLong, 1)));
    EXPECT_FALSE(fs::exists(at("s2.wav")));
    EXPECT_FALSE(fs::exists(at("s3.wav")));
  }
}

// Output names left from before as links to one file (as a deduplicating
// tool makes them), or to a name only this run creates, and not first:
// each name gets its own sound, none is lost.
TEST_F(Hostile, OutputNamesThatAreOneFileEachGetTheirOwn) {
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(kB).chunk(kC).image());
  const std::function<void()> leftovers[] = {
      [this] {
        writefile(at("s1.wav"), Bytes(300, 1));
        fs::create_hard_link(at("s1.wav"), at("s2.wav"));
        fs::create_symlink("s1.wav", at("s3.wav"));
      },
      [this] { fs::create_symlink("s2.wav", at("s3.wav")); },
  };
  for (const auto& leave : leftovers) {
    SCOPED_TRACE("leftovers " + std::to_string(&leave - leftovers));
    for (const char* name : {"s1.wav", "s2.wav", "s3.wav"}) fs::remove(at(name));
    leave();

    const ToolRun r = answer("in.res s\n");

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
    EXPECT_EQ(readfile(at("s2.wav")), wav(kB));
    EXPECT_EQ(readfile(at("s3.wav")), wav(kC));
    EXPECT_EQ(fs::hard_link_count(at("s1.wav")), 1U);
    EXPECT_FALSE(fs::is_symlink(at("s3.wav")));
  }
}

// Answers that give no usable name write nothing at all.
TEST_F(Hostile, AnswersWithoutAUsableName) {
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(kB).image());
  struct Case {
    std::string answers;
    std::string err;
  };
  const Case cases[] = {
      {"in.res", "kv1sndx: standard input: ended before the output base name\n"},
      {"in.res\n  \n", "kv1sndx: standard input: ended before the output base name\n"},
      {std::string("in.res\nout\0x\n", 13),
       "kv1sndx: standard input: the output base name holds a NUL byte\n"},
      {std::string("in.res\0junk s\n", 14),
       "kv1sndx: standard input: the input file name holds a NUL byte\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ToolRun r = answer(c.answers);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kDialogue);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(written(), std::vector<std::string>{});
  }
}

// A FIFO or a device where an output file should go is refused before
// anything is written to it; a FIFO with no reader does not hold up the run.
TEST_F(Hostile, OutputThatIsNoRegularFile) {
  if (testkit::windows()) GTEST_SKIP() << "FIFOs and device files are a Unix matter";
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(kB).image());
  ASSERT_EQ(mkfifo(at("f1.wav").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", at("n1.wav"));
  fs::create_symlink("/dev/full", at("d1.wav"));
  for (const char* base : {"f", "n", "d"}) {
    SCOPED_TRACE(base);
    const std::string name = std::string(base) + "1.wav";
    const ToolRun r = answer(std::string("in.res ") + base + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kDialogue + "Couldn't open file \"" + name + "\" for output\n");
    EXPECT_EQ(r.err, "kv1sndx: " + name + ": cannot open for writing: not a regular file\n");
  }
}

// Started with standard output and error closed, the tool writes its
// warnings nowhere, and never into a WAV file that took their place.
TEST_F(Hostile, ClosedStandardStreams) {
  if (testkit::windows()) GTEST_SKIP() << "descriptors 1 and 2 are a Unix matter";
  Bytes image = ResBuilder().raw("MOVI").fill(1100, 0).chunk(kA).chunk(kB).image();
  image.resize(image.size() - 500);  // the last sound is cut off: another warning
  writefile(at("in.res"), image);
  ToolOptions o;
  o.answers = "in.res s\n";
  o.closeout = true;
  o.closeerr = true;
  const ToolRun r = runtool(dir.path(), o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("s2.wav")), wav(Bytes(kB.begin(), kB.end() - 500)));
}

// A warning that cannot be written is not lost without a trace: the run
// ends with status 1; a run with nothing to say keeps its 0.
TEST_F(Hostile, WarningsThatCannotBeWrittenFailTheRun) {
  if (testkit::windows() || !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Bytes image = ResBuilder().chunk(kA).chunk(kB).image();
  writefile(at("whole.res"), image);
  image.resize(image.size() - 500);  // the last sound is cut off: a warning
  writefile(at("cut.res"), image);
  for (const auto& [file, status] : {std::pair<std::string, int>{"cut.res", 1}, {"whole.res", 0}}) {
    ToolOptions o;
    o.args = {file};
    o.stderrpath = "/dev/full";
    EXPECT_EQ(runtool(dir.path(), o).status, status) << file;
  }
}

// Where no thread can be made for reading ahead (a limit on threads or on
// memory), the run reads by itself and gives the same files.
TEST_F(Hostile, NoRoomForASecondThread) {
  if (!testkit::canrefusethreads()) GTEST_SKIP() << "threads are refused with Linux's seccomp";
  const Bytes image = ResBuilder().chunk(kA).fill(600000, 'M').chunk(kB).chunk(kC).image();
  writefile(at("in.res"), image);
  ToolOptions o;
  o.answers = "in.res s\n";
  o.nothreads = true;
  const ToolRun r = runtool(dir.path(), o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kDialogue + "File: s1.wav   \tSize: 2 KB\nFile: s2.wav   \tSize: 1 KB\n" +
                       "File: s3.wav   \tSize: 2 KB\n");
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("s2.wav")), wav(kB));
  EXPECT_EQ(readfile(at("s3.wav")), wav(kC));
}

// A link at an output name is never written through: a symbolic link to a
// file outside the run, one that leads nowhere yet, a hard-linked backup
// of an earlier output, a link over a long name. Each name gets a new
// file of its own, and what the links led to keeps its bytes.
TEST_F(Hostile, LinksAtOutputNamesAreReplacedNotFollowed) {
  if (testkit::windows()) GTEST_SKIP() << "links are made here with Unix calls";
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(kB).chunk(kC).image());
  fs::create_directory(at("elsewhere"));
  fs::create_directory(at("backup"));
  const Bytes theirs(300, 7);
  writefile(at("elsewhere/keep.wav"), theirs);
  fs::create_symlink("elsewhere/keep.wav", at("s1.wav"));
  fs::create_symlink("elsewhere/made.wav", at("s2.wav"));  // leads nowhere yet
  // What an interrupted run of the last version left, in the way of a link.
  writefile(at("s1.wav.kv1sndx-new"), Bytes(10, 1));

  const ToolRun r = answer("in.res s\n");

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readfile(at("elsewhere/keep.wav")), theirs);
  EXPECT_FALSE(fs::exists(at("elsewhere/made.wav")));
  for (const char* name : {"s1.wav", "s2.wav"}) EXPECT_FALSE(fs::is_symlink(at(name))) << name;
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("s2.wav")), wav(kB));

  // A backup made with `cp -l` keeps the earlier run's sound.
  fs::create_hard_link(at("s3.wav"), at("backup/s3.wav"));
  writefile(at("in.res"), ResBuilder().chunk(kB).chunk(kA).chunk(kB).image());
  const ToolRun again = answer("in.res s\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readfile(at("backup/s3.wav")), wav(kC));
  EXPECT_EQ(readfile(at("s3.wav")), wav(kB));
  EXPECT_EQ(fs::hard_link_count(at("s3.wav")), 1U);

  // A name as long as a folder takes, where a link stands.
  const std::string base(250, 'n');
  fs::create_symlink("elsewhere/keep.wav", at(base + "1.wav"));
  const ToolRun longname = answer("in.res " + base + "\n");
  EXPECT_EQ(longname.status, 0) << longname.err;
  EXPECT_EQ(readfile(at(base + "1.wav")), wav(kB));
  EXPECT_EQ(readfile(at("elsewhere/keep.wav")), theirs);

  // Nothing else is left: no file made on the way.
  std::vector<std::string> names = written();
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {
      base + "1.wav", base + "2.wav",       base + "3.wav", "backup", "elsewhere",
      "s1.wav",       "s1.wav.kv1sndx-new", "s2.wav",       "s3.wav"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// With standard error closed and no null device to put in its place, the
// next file opened would take its place and receive the warnings: the run
// ends at once, before it opens anything.
TEST_F(Hostile, NoNullDeviceForAClosedStream) {
  if (!testkit::canhidedev()) GTEST_SKIP() << "needs a Linux tool and a mount namespace (root)";
  Bytes image = ResBuilder().chunk(kA).chunk(kB).image();
  image.resize(image.size() - 500);  // a warning, written while s2.wav is open
  writefile(at("in.res"), image);
  ToolOptions o;
  o.answers = "in.res s\n";
  o.closeout = true;
  o.closeerr = true;
  o.nodev = true;
  const ToolRun r = runtool(dir.path(), o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(written(), std::vector<std::string>{});
}

// Where the new file in place of a link cannot be made, the message names
// that file, not the output.
TEST_F(Hostile, AFileMadeOnTheWayIsNamedWhenItFails) {
  if (testkit::windows()) GTEST_SKIP() << "links and immutable folders are made with Unix tools";
  writefile(at("in.res"), ResBuilder().chunk(kA).image());
  fs::create_directory(at("locked"));
  writefile(at("other.wav"), Bytes(10, 1));
  fs::create_symlink("../other.wav", at("locked/s1.wav"));
  // A folder nobody may add to, root included.
  const std::string locked = at("locked").string();
  if (std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no chattr, or a file system without immutable folders";
  }
  const ToolRun r = answer("in.res locked/s\n");
  // Unlocked again, so that the folder can be removed.
  EXPECT_EQ(std::system(("chattr -i '" + locked + "'").c_str()), 0);
  EXPECT_EQ(r.status, 1);
  const std::string head = "kv1sndx: locked/.kv1sndx-";
  const std::string tail = "-1: cannot open for writing: Operation not permitted\n";
  EXPECT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
  EXPECT_GT(r.err.size(), head.size() + tail.size()) << r.err;
  EXPECT_EQ(r.err.compare(r.err.size() - tail.size(), tail.size(), tail), 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(at("locked/s1.wav")));
}

// The output folder's name swapped for a link to another folder while the
// run writes: every sound still goes where the folder was when the run
// began, and nothing in the other folder is touched.
TEST_F(Hostile, TheOutputFolderIsTheOneTheRunBeganIn) {
  std::vector<Bytes> sounds;
  ResBuilder b;
  for (int i = 0; i < 3000; ++i) {
    sounds.push_back(ramp(8000 + static_cast<std::size_t>(i % 97), static_cast<std::uint8_t>(i)));
    b.chunk(sounds.back());
  }
  writefile(at("in.res"), b.image());
  // Into new files, and over files of a run before, each of which is
  // written beside it and renamed over it: through the folder, too.
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over earlier files" : "new files");
    fs::remove_all(at("real"));
    fs::remove_all(at("victim"));
    fs::remove(at("out"));
    fs::create_directories(at("real"));
    fs::create_directories(at("victim"));
    const Bytes theirs(100, 'v');
    writefile(at("victim/in700.wav"), theirs);
    if (over) {
      for (std::size_t k = 1; k <= sounds.size(); ++k) {
        writefile(at("real/in" + std::to_string(k) + ".wav"), Bytes(10, 'o'));
      }
    }
    fs::create_directory_symlink("real", at("out"));
    ToolOptions o;
    o.args = {"-d", "out", "in.res"};
    RunningTool tool = starttool(dir.path(), o);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto started = [&] {
      return over ? fs::file_size(at("real/in1.wav")) > 10 : fs::exists(at("real/in1.wav"));
    };
    while (!started() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // As another user who owns the link would: atomically, to the other folder.
    fs::create_directory_symlink("victim", at("swap"));
    fs::rename(at("swap"), at("out"));
    std::size_t before = 0;
    for (std::size_t k = 1; k <= sounds.size(); ++k) {
      const fs::path f = at("real/in" + std::to_string(k) + ".wav");
      if (fs::exists(f) && fs::file_size(f) > 10) ++before;
    }
    const ToolRun r = tool.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_LT(before, sounds.size()) << "the run ended before the swap: nothing was tried";
    std::vector<std::string> victim;
    for (const auto& e : fs::directory_iterator(at("victim")))
      victim.push_back(e.path().filename().string());
    EXPECT_EQ(victim, std::vector<std::string>{"in700.wav"});
    EXPECT_EQ(readfile(at("victim/in700.wav")), theirs);
    for (std::size_t k = 1; k <= sounds.size(); ++k) {
      const fs::path f = at("real/in" + std::to_string(k) + ".wav");
      ASSERT_TRUE(fs::exists(f)) << f;
      EXPECT_EQ(readfile(f), wav(sounds[k - 1])) << f;
    }
  }
}

}  // namespace
}  // namespace kv1sndx
