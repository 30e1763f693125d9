// The built tool, run in a folder of its own with piped answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;
using testkit::ChunkSpec;
using testkit::ramp;
using testkit::readfile;
using testkit::ResBuilder;
using testkit::runtool;
using testkit::TempDir;
using testkit::tone;
using testkit::ToolOptions;
using testkit::ToolRun;
using testkit::writefile;

const std::string kDialogue =
    "KV1 log extractor v1.1\n\n"
    "The input file must be \"XXXalog.res\" or \"XXXbark.res\", where\n"
    "\"XXX\" is either \"cit\", \"ger\", or \"frn\" depending on which\n"
    "language you want. These files are found on your Korvane 1 CD\n"
    "in the folder \"CDROM\\DATA\"\n\n"
    "Enter input file name: "
    "\nEnter output file base name (e.g. if  you enter \"sound\", the program\n"
    "will output files \"sound1.wav\", \"sound2.wav\", etc.): "
    "\n\n";

// A WAV file as it must come out, built here byte by byte.
Bytes wav(const Bytes& samples) {
  const auto n = static_cast<std::uint32_t>(samples.size());
  const auto le32 = [](std::uint32_t v) -> Bytes {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  };
  Bytes f;
  const auto put = [&f](const Bytes& b) { f.insert(f.end(), b.begin(), b.end()); };
  put({'R', 'I', 'F', 'F'});
  put(le32(n + 36));
  put({'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
  put({0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'});
  put(le32(n));
  put(samples);
  return f;
}

ToolRun answer(const TempDir& dir, const std::string& answers, long filesizelimit = 0) {
  ToolOptions o;
  o.answers = answers;
  o.filesizelimit = filesizelimit;
  return runtool(dir.path(), o);
}

class Tool : public testing::Test {
 protected:
  TempDir dir;
  fs::path at(const std::string& name) const { return dir.path() / name; }
};

const Bytes kA = tone(3000, 440.0);
const Bytes kB = tone(1500, 660.0);
const Bytes kC = ramp(2048, 3);

TEST_F(Tool, ExtractsEveryChunkAsAWavFile) {
  ChunkSpec passedover;
  passedover.samples = kB;
  passedover.dataoffset = 1100;
  writefile(at("citalog.res"),
            ResBuilder().raw("junk M").chunk(kA).raw("MO").chunk(passedover).chunk(kC).image());
  fs::create_directory(at("logs"));

  const ToolRun r = answer(dir, "citalog.res\nlogs/log\n");

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDialogue +
                       "File: logs/log1.wav   \tSize: 2 KB\n"
                       "File: logs/log2.wav   \tSize: 1 KB\n"
                       "File: logs/log3.wav   \tSize: 2 KB\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readfile(at("logs/log1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("logs/log2.wav")), wav(kB));
  EXPECT_EQ(readfile(at("logs/log3.wav")), wav(kC));
  EXPECT_FALSE(fs::exists(at("logs/log4.wav")));
  EXPECT_EQ(testkit::wavcheck(at("logs/log1.wav"), kA), "");
  EXPECT_EQ(testkit::wavcheck(at("logs/log2.wav"), kB), "");
  EXPECT_EQ(testkit::wavcheck(at("logs/log3.wav"), kC), "");
}

// Long sounds go through the kernel's copy where it can, through a buffer
// where it cannot (a pipe); the files come out the same either way.
TEST_F(Tool, LongSoundsFromAFileAndFromAPipe) {
  const Bytes l1 = ramp(700001, 5);
  const Bytes l2 = tone(300000, 220.0);
  const Bytes l3 = ramp(200000, 77);
  Bytes image = ResBuilder().chunk(l1).raw("gap M").chunk(l2).chunk(Bytes(10, 1)).chunk(l3).image();
  image.resize(image.size() - 100000);  // the last one is cut off
  const Bytes part(l3.begin(), l3.begin() + 100000);
  writefile(at("file.res"), image);
  ASSERT_EQ(mkfifo(at("pipe.res").c_str(), 0600), 0);
  std::thread feeder([&] { writefile(at("pipe.res"), image); });

  for (const char* input : {"file.res", "pipe.res"}) {
    const std::string base = std::string(input).substr(0, 4);
    const ToolRun r = answer(dir, std::string(input) + " " + base + "\n");
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(readfile(at(base + "1.wav")), wav(l1)) << input;
    EXPECT_EQ(readfile(at(base + "2.wav")), wav(l2)) << input;
    EXPECT_EQ(readfile(at(base + "3.wav")), wav(Bytes(10, 1))) << input;
    EXPECT_EQ(readfile(at(base + "4.wav")), wav(part)) << input;
    EXPECT_NE(r.err.find(base + "4.wav holds 100000 of 200000 sample bytes"), std::string::npos)
        << r.err;
  }
  feeder.join();
}

TEST_F(Tool, CutOffChunkGivesAValidShorterFile) {
  Bytes image = ResBuilder().chunk(kB).chunk(kA).image();
  const std::size_t keep = 1030 + kB.size() + 1030 + 1000;
  image.resize(keep);
  writefile(at("in.res"), image);

  const ToolRun r = answer(dir, "in.res s");

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "kv1sndx: in.res: byte 2530: end of file inside a chunk's samples; s2.wav "
            "holds 1000 of 3000 sample bytes\n");
  const Bytes part(kA.begin(), kA.begin() + 1000);
  EXPECT_EQ(readfile(at("s2.wav")), wav(part));
  EXPECT_EQ(testkit::wavcheck(at("s2.wav"), part), "");
}

TEST_F(Tool, InputWithoutChunksSucceeds) {
  writefile(at("empty.res"), {});
  writefile(at("plain.res"), Bytes(10000, 'M'));
  for (const char* name : {"empty.res", "plain.res"}) {
    const ToolRun r = answer(dir, std::string(name) + " s\n");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, kDialogue) << name;
    EXPECT_EQ(r.err, "") << name;
  }
  EXPECT_FALSE(fs::exists(at("s1.wav")));
}

TEST_F(Tool, InputThatCannotBeOpened) {
  writefile(at("locked.res"), ResBuilder().chunk(kA).image());
  fs::permissions(at("locked.res"), fs::perms::none);
  const bool rootreads = access(at("locked.res").c_str(), R_OK) == 0;  // root reads anything

  struct Case {
    std::optional<std::string> answers;
    std::string err;
  };
  std::vector<Case> cases = {
      {"missing.res s\n",
       "kv1sndx: missing.res: cannot open for reading: No such file or directory\n"},
      {"", "kv1sndx: : cannot open for reading: No such file or directory\n"},
      {std::nullopt, "kv1sndx: : cannot open for reading: No such file or directory\n"},
  };
  if (!rootreads) {
    cases.push_back(
        {"locked.res s\n", "kv1sndx: locked.res: cannot open for reading: Permission denied\n"});
  }
  for (const Case& c : cases) {
    ToolOptions o;
    o.answers = c.answers;
    const ToolRun r = runtool(dir.path(), o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kDialogue);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(fs::exists(at("s1.wav")));
}

TEST_F(Tool, OutputThatCannotBeCreated) {
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(kB).chunk(kC).image());
  fs::create_directory(at("s2.wav"));  // taken by a folder

  struct Case {
    std::string base;
    std::string failed;
    std::string reason;
    int written;
  };
  const Case cases[] = {
      {"nowhere/s", "nowhere/s1.wav", "No such file or directory", 0},
      {"s", "s2.wav", "Is a directory", 1},
  };
  for (const Case& c : cases) {
    const ToolRun r = answer(dir, "in.res " + c.base + "\n");
    EXPECT_EQ(r.status, 1);
    const std::string before = c.written == 1 ? "File: s1.wav   \tSize: 2 KB\n" : "";
    EXPECT_EQ(r.out, kDialogue + before + "Couldn't open file \"" + c.failed + "\" for output\n");
    EXPECT_EQ(r.err, "kv1sndx: " + c.failed + ": cannot open for writing: " + c.reason + "\n");
  }
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_FALSE(fs::exists(at("s3.wav")));
}

TEST_F(Tool, InputThatCannotBeRead) {
  fs::create_directory(at("folder.res"));
  const ToolRun r = answer(dir, "folder.res s\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kDialogue);
  EXPECT_EQ(r.err, "kv1sndx: folder.res: byte 0: read error: Is a directory\n");
}

TEST_F(Tool, WriteFailureRemovesTheIncompleteFile) {
  const Bytes big = ramp(20000, 9);
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(big).chunk(kB).image());
  writefile(at("old2.wav"), Bytes(100, 1));

  const ToolRun r = answer(dir, "in.res s\n", 16384);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kDialogue +
                       "File: s1.wav   \tSize: 2 KB\n"
                       "File: s2.wav   \tSize: 19 KB\n");
  EXPECT_EQ(r.err, "kv1sndx: s2.wav: write error: File too large; incomplete file removed\n");
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_FALSE(fs::exists(at("s2.wav")));
  EXPECT_FALSE(fs::exists(at("s3.wav")));
}

TEST_F(Tool, OverwritesWithoutAskingAndLeavesHigherNumbers) {
  for (int i = 1; i <= 4; ++i) writefile(at("s" + std::to_string(i) + ".wav"), Bytes(7, 'x'));
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(kB).image());

  const ToolRun r = answer(dir, "in.res s\n");

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("s2.wav")), wav(kB));
  EXPECT_EQ(readfile(at("s3.wav")), Bytes(7, 'x'));
  EXPECT_EQ(readfile(at("s4.wav")), Bytes(7, 'x'));
}

TEST_F(Tool, LongNames) {
  const std::string folder(200, 'd');
  const std::string base(240, 'b');
  const std::string input(230, 'i');
  fs::create_directory(at(folder));
  writefile(at(folder) / input, ResBuilder().chunk(kC).image());

  const ToolRun r = answer(dir, folder + "/" + input + "\n" + folder + "/" + base + "\n");

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDialogue + "File: " + folder + "/" + base + "1.wav   \tSize: 2 KB\n");
  EXPECT_EQ(readfile(at(folder) / (base + "1.wav")), wav(kC));
}

}  // namespace
}  // namespace kv1sndx
