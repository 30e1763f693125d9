// The built tool, run in a folder of its own with piped answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "dialoguecases.h"
#include "expected.h"
#include "infolder.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

namespace fs = std::filesystem;
using namespace testkit;  // the fixtures, the runner, the expected bytes

// The system's reason for a name that is taken by a folder.
std::string folderinway() { return testkit::windows() ? "Permission denied" : "Is a directory"; }

// `err` is `head`, the system's reason for a file that grew past the size
// limit, then `tail`. Wine passes that Unix limit on as whatever it maps it
// to, so there only the rest of the line is checked.
bool saysfailure(const std::string& err, const std::string& head, const std::string& tail) {
  if (!testkit::windows()) return err == head + "File too large" + tail;
  return err.size() > head.size() + tail.size() && err.compare(0, head.size(), head) == 0 &&
         err.compare(err.size() - tail.size(), tail.size(), tail) == 0 &&
         err.find('\n') == err.size() - 1;
}

ToolRun answer(const TempDir& dir, const std::string& answers, long filesizelimit = 0) {
  ToolOptions o;
  o.answers = answers;
  o.filesizelimit = filesizelimit;
  return runtool(dir.path(), o);
}

class Tool : public InFolder {};

// The dialogue's table, as the in-process test runs it, through the built
// program on disk.
TEST_F(Tool, EveryCaseOfTheDialoguesTable) {
  for (const DialogueCase& c : dialoguecases()) {
    SCOPED_TRACE(c.what);
    const TempDir here;
    if (c.input) {
      const std::string name = c.answers.substr(0, c.answers.find_first_of(" \n"));
      writefile(here.path() / (name.empty() ? "in.res" : name), *c.input);
    }
    for (const auto& f : c.files) {
      fs::create_directories((here.path() / f.first).parent_path());
    }
    const ToolRun r = answer(here, c.answers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(readfile(here.path() / name), bytes) << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(here.path() / name)) << name;
  }
}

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

// Long sounds from a file and from a pipe, which gives its bytes in other
// portions: the files come out the same either way.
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
      {"", "kv1sndx: standard input: ended before the input file name\n"},
      {std::nullopt, "kv1sndx: standard input: ended before the input file name\n"},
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
  fs::create_directory(at("t1.wav"));

  struct Case {
    std::string base;
    std::string failed;
    std::string reason;
    int written;
  };
  const Case cases[] = {
      {"nowhere/s", "nowhere/s1.wav", "No such file or directory", 0},
      {"s", "s2.wav", folderinway(), 1},
      {"t", "t1.wav", folderinway(), 0},
  };
  for (const Case& c : cases) {
    const ToolRun r = answer(dir, "in.res " + c.base + "\n");
    EXPECT_EQ(r.status, 1);
    const std::string before = c.written == 1 ? "File: " + c.base + "1.wav   \tSize: 2 KB\n" : "";
    EXPECT_EQ(r.out, kDialogue + before + "Couldn't open file \"" + c.failed + "\" for output\n");
    EXPECT_EQ(r.err, "kv1sndx: " + c.failed + ": cannot open for writing: " + c.reason + "\n");
  }
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_FALSE(fs::exists(at("s3.wav")));
}

// An output name that leads to the input file itself, by its own name or a
// link, is refused before anything is truncated.
TEST_F(Tool, OutputOverTheInputIsRefused) {
  const Bytes image = ResBuilder().chunk(kA).image();
  writefile(at("s1.wav"), image);
  fs::create_hard_link(at("s1.wav"), at("t1.wav"));
  for (const char* base : {"s", "t"}) {
    const ToolRun r = answer(dir, std::string("s1.wav ") + base + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kDialogue + "Couldn't open file \"" + base + "1.wav\" for output\n");
    EXPECT_EQ(r.err, "kv1sndx: " + std::string(base) +
                         "1.wav: cannot open for writing: that is the input file\n");
    EXPECT_EQ(readfile(at("s1.wav")), image);
  }
}

TEST_F(Tool, InputThatCannotBeRead) {
  fs::create_directory(at("folder.res"));
  const ToolRun r = answer(dir, "folder.res s\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kDialogue);
  // Windows itself will not open a folder; on Unix the tool refuses it.
  EXPECT_EQ(r.err, testkit::windows()
                       ? "kv1sndx: folder.res: cannot open for reading: Permission denied\n"
                       : "kv1sndx: folder.res: cannot open for reading: Is a directory\n");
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
  EXPECT_PRED3(saysfailure, r.err, "kv1sndx: s2.wav: write error: ", "; incomplete file removed\n");
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_FALSE(fs::exists(at("s2.wav")));
  EXPECT_FALSE(fs::exists(at("s3.wav")));

  // A file of that name from before is kept as it was: the new sound is
  // written beside it under a hidden name, and takes its place only whole.
  writefile(at("s2.wav"), Bytes(100, 1));
  const ToolRun again = answer(dir, "in.res s\n", 16384);
  EXPECT_EQ(again.status, 1);
  EXPECT_PRED3(saysfailure, again.err, "kv1sndx: s2.wav: write error: ",
               "; incomplete file removed; the earlier file is kept\n");
  EXPECT_EQ(readfile(at("s2.wav")), Bytes(100, 1));
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_NE(e.path().filename().string().rfind(".kv1sndx-", 0), 0U) << e.path() << " is left";
  }
}

// The tool started on a FIFO, fed the first `sent` bytes of `image`, and
// caught writing `name` once it holds `size` bytes: a run in the middle of a
// long sound, waiting for more.
class FedTool {
 public:
  FedTool(const TempDir& dir, const Bytes& image, std::size_t sent, const std::string& name,
          std::uintmax_t size)
      : fifo_(dir.path() / "pipe.res") {
    fs::remove(fifo_);
    if (mkfifo(fifo_.c_str(), 0600) != 0) return;
    // Open for reading and writing, the FIFO has a writer before the tool
    // opens it, on every system the tool may run under.
    fd_ = open(fifo_.c_str(), O_RDWR);
    if (fd_ < 0 || write(fd_, image.data(), sent) != static_cast<ssize_t>(sent)) return;
    ToolOptions o;
    o.answers = "pipe.res s\n";
    tool_.emplace(testkit::starttool(dir.path(), o));
    // "" for the hidden file a sound is written in beside an earlier one.
    const auto file = [&]() -> fs::path {
      if (!name.empty()) return dir.path() / name;
      for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename().string().rfind(".kv1sndx-", 0) == 0) return e.path();
      }
      return dir.path() / ".none";
    };
    for (int i = 0; i < 1000 && (!fs::exists(file()) || fs::file_size(file()) < size); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    caught_ = fs::exists(file()) && fs::file_size(file()) == size;
  }
  ~FedTool() {
    if (fd_ >= 0) close(fd_);
  }
  FedTool(const FedTool&) = delete;
  FedTool& operator=(const FedTool&) = delete;
  FedTool(FedTool&&) = delete;
  FedTool& operator=(FedTool&&) = delete;

  bool caught() const { return caught_; }
  ToolRun stop(int sig) {
    tool_->signal(sig);
    ToolRun r = tool_->wait();
    close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  fs::path fifo_;
  std::optional<testkit::RunningTool> tool_;
  int fd_ = -1;
  bool caught_ = false;
};

// The second sound of this image is long, and only its first 1000 samples
// are fed: s2.wav is then 1044 bytes long.
const Bytes kLongSecond = ResBuilder().chunk(kA).chunk(ramp(100000)).image();
const std::size_t kLongSent = 1030 + kA.size() + 1030 + 1000;

// A run ended by a signal (on Windows, the Ctrl+C that Wine makes of it)
// leaves no file that claims to be a whole sound: the one being written is
// removed, and an earlier file of its name kept as it was; the user is told so.
TEST_F(Tool, InterruptedRunLeavesNoPartialFile) {
  // STATUS_CONTROL_C_EXIT, 0xC000013A, of which Wine passes on the low byte.
  const int interrupted = testkit::windows() ? 0x3A : 128 + SIGINT;
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an older file" : "a new file");
    // s1.wav made new each time: the one hidden file is then s2.wav's.
    fs::remove(at("s1.wav"));
    fs::remove(at("s2.wav"));
    if (existed) writefile(at("s2.wav"), Bytes(50, 9));
    FedTool tool(dir, kLongSecond, kLongSent, existed ? "" : "s2.wav", 1044);
    ASSERT_TRUE(tool.caught());
    const ToolRun r = tool.stop(SIGINT);
    EXPECT_EQ(r.status, interrupted) << r.err;
    EXPECT_EQ(r.err, std::string("kv1sndx: s2.wav: stopped by a signal; incomplete file ") +
                         (existed ? "removed; the earlier file is kept\n" : "removed\n"));
    EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
    if (existed) {
      EXPECT_EQ(readfile(at("s2.wav")), Bytes(50, 9));
    } else {
      EXPECT_FALSE(fs::exists(at("s2.wav")));
    }
    for (const auto& e : fs::directory_iterator(dir.path())) {
      EXPECT_NE(e.path().filename().string().rfind(".kv1sndx-", 0), 0U) << e.path() << " is left";
    }
  }
}

// Whatever signal ends the run, the file being written is removed and the
// user told so; where no handler can run (SIGKILL), the file left claims
// no more samples than it holds.
TEST_F(Tool, NoDeathLeavesAFileThatClaimsMore) {
  if (testkit::windows()) GTEST_SKIP() << "signals are a Unix matter";
  for (const int sig : {SIGQUIT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    fs::remove(at("s2.wav"));
    FedTool tool(dir, kLongSecond, kLongSent, "s2.wav", 1044);
    ASSERT_TRUE(tool.caught());
    const ToolRun r = tool.stop(sig);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
    if (sig == SIGKILL) {
      const Bytes left = readfile(at("s2.wav"));
      ASSERT_EQ(left.size(), 1044U);
      // The sizes of an empty sound: RIFF size 36, data size 0.
      EXPECT_EQ(Bytes(left.begin() + 4, left.begin() + 8), (Bytes{36, 0, 0, 0}));
      EXPECT_EQ(Bytes(left.begin() + 40, left.begin() + 44), (Bytes{0, 0, 0, 0}));
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_FALSE(fs::exists(at("s2.wav")));
      EXPECT_EQ(r.err, "kv1sndx: s2.wav: stopped by a signal; incomplete file removed\n");
    }
  }
}

// With SIGXFSZ left at its default, a file grown past the limit ends the
// process; the file is removed on the way out.
TEST_F(Tool, FileSizeSignalRemovesTheIncompleteFile) {
  if (testkit::windows()) GTEST_SKIP() << "signals are a Unix matter";
  writefile(at("in.res"), ResBuilder().chunk(kA).chunk(ramp(20000)).image());
  ToolOptions o;
  o.answers = "in.res s\n";
  o.filesizelimit = 16384;
  o.ignorexfsz = false;
  const ToolRun r = runtool(dir.path(), o);
  EXPECT_EQ(r.status, 128 + SIGXFSZ);
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_FALSE(fs::exists(at("s2.wav")));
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

// Names in any script pass through as the UTF-8 bytes they were typed in.
TEST_F(Tool, NonAsciiNames) {
  const std::string folder =
      "Gr\xC3\xB6\xC3\x9F"
      "e";                                              // Größe
  const std::string name = "\xE3\x83\xAD\xE3\x82\xB0";  // ログ
  fs::create_directory(at(folder));
  writefile(at(folder + "/" + name + ".res"), ResBuilder().chunk(kB).chunk(kC).image());

  const ToolRun r = answer(dir, folder + "/" + name + ".res " + folder + "/" + name + "\n");

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kDialogue + "File: " + folder + "/" + name + "1.wav   \tSize: 1 KB\n" +
                       "File: " + folder + "/" + name + "2.wav   \tSize: 2 KB\n");
  EXPECT_EQ(readfile(at(folder + "/" + name + "1.wav")), wav(kB));
  EXPECT_EQ(readfile(at(folder + "/" + name + "2.wav")), wav(kC));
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

// The input ends inside a chunk: in its signature, in each header field, in
// the bytes passed over, in its samples.
TEST_F(Tool, InputCutInsideAChunk) {
  ChunkSpec c;
  c.samples = ramp(60, 0x20);
  c.dataoffset = 1040;
  const Bytes lead = ResBuilder().chunk(kC).image();  // a whole chunk first
  const Bytes chunk = ResBuilder().chunk(c).image();
  struct Cut {
    std::size_t keep;  // bytes of the second chunk left
    std::string err;   // after "kv1sndx: in.res: byte 3078: "
  };
  const std::string none = "; chunk not extracted\n";
  const Cut cuts[] = {
      {0, ""},
      {2, ""},  // "MO": no signature, nothing to say
      {4, "end of file inside a chunk header (4 of 1030 bytes)" + none},
      {14, "end of file inside a chunk header (14 of 1030 bytes)" + none},
      {600, "end of file inside a chunk header (600 of 1030 bytes)" + none},
      {1029, "end of file inside a chunk header (1029 of 1030 bytes)" + none},
      {1035, "end of file before a chunk's samples (1035 of 1040 bytes up to them)" + none},
      {1040, "end of file inside a chunk's samples; s2.wav holds 0 of 60 sample bytes\n"},
      {1077, "end of file inside a chunk's samples; s2.wav holds 37 of 60 sample bytes\n"},
      {1099, "end of file inside a chunk's samples; s2.wav holds 59 of 60 sample bytes\n"},
      {1100, ""},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE("second chunk cut after " + std::to_string(cut.keep) + " bytes");
    fs::remove(at("s2.wav"));
    Bytes image = lead;
    image.insert(image.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(cut.keep));
    writefile(at("in.res"), image);
    const ToolRun r = answer(dir, "in.res s\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, cut.err.empty() ? "" : "kv1sndx: in.res: byte 3078: " + cut.err);
    EXPECT_EQ(readfile(at("s1.wav")), wav(kC));
    if (cut.keep >= 1040) {
      const Bytes got(c.samples.begin(),
                      c.samples.begin() + static_cast<std::ptrdiff_t>(cut.keep - 1040));
      EXPECT_EQ(readfile(at("s2.wav")), wav(got));
      EXPECT_EQ(testkit::wavcheck(at("s2.wav"), got), "");
    } else {
      EXPECT_FALSE(fs::exists(at("s2.wav")));
    }
  }
}

// Header values no real chunk has: passed by with a warning, and the chunk
// that follows the false signature is still found.
TEST_F(Tool, ImpossibleHeaderValues) {
  struct Case {
    std::uint32_t datalength;
    std::uint16_t dataoffset;
    std::string err;  // empty: the values are possible
  };
  const Case cases[] = {
      {0, 1030, "impossible data length 0"},
      {0x80000001U, 1030, "impossible data length 2147483649"},
      {0xFFFFFFFFU, 1030, "impossible data length 4294967295"},
      {61, 0, "impossible data offset 0"},
      {61, 1029, "impossible data offset 1029"},
      {0x80000000U, 1030, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.datalength) + ", " + std::to_string(c.dataoffset));
    // The false chunk's own header region holds the real chunk, at byte 40;
    // the false data offset lands in bytes the real chunk passes over.
    Bytes image = ResBuilder().raw("MOVI").fill(8, 0).image();
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<std::uint8_t>(c.datalength >> (8 * i)));
    image.resize(40, 0);
    const Bytes chunk = ResBuilder().chunk(kB).image();
    image.insert(image.end(), chunk.begin(), chunk.end());
    image[1028] = static_cast<std::uint8_t>(c.dataoffset);
    image[1029] = static_cast<std::uint8_t>(c.dataoffset >> 8);
    writefile(at("in.res"), image);
    fs::remove(at("s1.wav"));

    const ToolRun r = answer(dir, "in.res s\n");

    EXPECT_EQ(r.status, 0);
    if (c.err.empty()) {
      // 2^31 is a possible length: the sound is simply cut off by the end of the file.
      const Bytes got(image.begin() + 1030, image.end());
      EXPECT_EQ(r.out, kDialogue + "File: s1.wav   \tSize: 2097151 KB\n");
      EXPECT_EQ(r.err,
                "kv1sndx: in.res: byte 0: end of file inside a chunk's samples; s1.wav holds " +
                    std::to_string(got.size()) + " of 2147483647 sample bytes\n");
      EXPECT_EQ(readfile(at("s1.wav")), wav(got));
    } else {
      EXPECT_EQ(r.out, kDialogue + "File: s1.wav   \tSize: 1 KB\n");
      EXPECT_EQ(r.err, "kv1sndx: in.res: byte 0: chunk passed by: " + c.err + "\n");
      EXPECT_EQ(readfile(at("s1.wav")), wav(kB));
    }
  }
}

// A file larger than any 32-bit offset, with its chunks past the 4 GiB
// mark; the bytes before them are a hole, so it costs no disk (and on tmpfs,
// where there is one, reading the hole costs little time).
TEST(BigInput, ChunksBeyondFourGiB) {
  const TempDir dir("/dev/shm");
  const auto at = [&dir](const std::string& name) { return dir.path() / name; };
  const std::uint64_t far = (std::uint64_t{4} << 30) + 12345;
  const Bytes tail = ResBuilder().chunk(kA).chunk(ramp(5000)).image();
  {
    std::ofstream f(at("huge.res"), std::ios::binary);
    f.seekp(static_cast<std::streamoff>(far));
    f.write(reinterpret_cast<const char*>(tail.data()),
            static_cast<std::streamsize>(tail.size() - 1000));  // the second is cut off
    ASSERT_TRUE(f.good());
  }
  const ToolRun r = answer(dir, "huge.res s\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDialogue +
                       "File: s1.wav   \tSize: 2 KB\n"
                       "File: s2.wav   \tSize: 4 KB\n");
  EXPECT_EQ(r.err,
            "kv1sndx: huge.res: byte " + std::to_string(far + 1030 + kA.size()) +
                ": end of file inside a chunk's samples; s2.wav holds 4000 of 5000 sample bytes\n");
  EXPECT_EQ(readfile(at("s1.wav")), wav(kA));
  EXPECT_EQ(readfile(at("s2.wav")), wav(ramp(4000)));
}

}  // namespace
}  // namespace kv1sndx
