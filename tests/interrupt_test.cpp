// The built tool stopped at random moments in a run of many sounds: what
// it leaves must be whole sounds, each with its line, and at most one file
// that claims no more than it holds; where the names were taken by files
// of an earlier run, each of those is as it was or is the new sound whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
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
using Clock = std::chrono::steady_clock;

class Interrupt : public InFolder {
 protected:
  // Sounds of the sizes a game's logs have (5 to 60 kB), and some short
  // enough to go out in one write.
  void SetUp() override {
    std::mt19937 pick(20261219);
    ResBuilder b;
    for (int i = 0; i < 400; ++i) {
      const bool shortone = pick() % 4 == 0;
      const std::size_t n = shortone ? 50 + pick() % 4000 : 5000 + pick() % 55000;
      sounds_.push_back(ramp(n, static_cast<std::uint8_t>(i)));
      b.chunk(sounds_.back());
    }
    writefile(at("in.res"), b.image());
  }

  // Starts the tool and returns once it has begun to write: once it has
  // made its first file, or, over the files of an earlier run, replaced it.
  RunningTool start() {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename() != "in.res") fs::remove(e.path());
    }
    for (std::size_t k = 1; k <= earlier_.size(); ++k) {
      writefile(at("s" + std::to_string(k) + ".wav"), earlier_[k - 1]);
    }
    ToolOptions o;
    o.args = {"in.res", "-o", "s"};
    o.answers = "";
    RunningTool tool = starttool(dir.path(), o);
    const auto until = Clock::now() + std::chrono::seconds(20);
    const auto begun = [&] {
      std::error_code e;
      return earlier_.empty() ? fs::exists(at("s1.wav"))
                              : fs::file_size(at("s1.wav"), e) != earlier_[0].size();
    };
    while (!begun() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return tool;
  }

  // What is wrong with what a run ended by `sig` (or by itself) left, or "".
  std::string checkleft(const ToolRun& r, int sig) const {
    const std::size_t n = sounds_.size();
    std::vector<bool> there(n + 1, false);
    int hidden = 0;  // the new sound a run killed outright was writing
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name == "in.res") continue;
      if (sig == SIGKILL && !earlier_.empty() && name.rfind(".kv1sndx-", 0) == 0 && ++hidden == 1) {
        continue;
      }
      std::size_t k = 0;
      if (name.size() > 5 && name[0] == 's' && name.compare(name.size() - 4, 4, ".wav") == 0) {
        k = std::stoul(name.substr(1, name.size() - 5));
      }
      if (k < 1 || k > n) return "left behind: " + name;
      there[k] = true;
    }
    std::size_t last = 0;  // the highest number there, or made anew
    for (std::size_t k = 1; k <= n; ++k) {
      if (there[k] && (earlier_.empty() ||
                       readfile(at("s" + std::to_string(k) + ".wav")) == wav(sounds_[k - 1]))) {
        last = k;
      }
    }
    for (std::size_t k = last + 1; k <= earlier_.size(); ++k) {
      if (!there[k] || readfile(at("s" + std::to_string(k) + ".wav")) != earlier_[k - 1]) {
        return "an earlier file not kept as it was: s" + std::to_string(k) + ".wav";
      }
    }
    for (std::size_t k = 1; k < last; ++k) {
      if (!there[k]) return "missing: s" + std::to_string(k) + ".wav";
      if (readfile(at("s" + std::to_string(k) + ".wav")) != wav(sounds_[k - 1])) {
        return "not whole: s" + std::to_string(k) + ".wav";
      }
    }
    std::size_t whole = last;  // the sounds that are whole
    if (last > 0) {
      const Bytes f = readfile(at("s" + std::to_string(last) + ".wav"));
      if (f != wav(sounds_[last - 1])) {
        if (sig != SIGKILL) {
          return "a stopped run left part of s" + std::to_string(last) + ".wav; said: " + r.err;
        }
        whole = last - 1;
        const auto le32 = [&f](std::size_t at) {
          return std::uint64_t{f[at]} | std::uint64_t{f[at + 1]} << 8 |
                 std::uint64_t{f[at + 2]} << 16 | std::uint64_t{f[at + 3]} << 24;
        };
        if ((f.size() >= 8 && le32(4) > f.size() - 8) ||
            (f.size() >= 44 && le32(40) > f.size() - 44)) {
          return "s" + std::to_string(last) + ".wav claims more than its " +
                 std::to_string(f.size()) + " bytes";
        }
      }
    }
    if (sig == SIGKILL && r.status == 128 + SIGKILL) return "";  // no word can be had then
    // Each whole sound has its line, whole, and so may the one in progress.
    std::string lines;
    for (std::size_t k = 1; k <= whole; ++k) {
      lines += "File: s" + std::to_string(k) +
               ".wav   \tSize: " + std::to_string(sounds_[k - 1].size() / 1024) + " KB\n";
    }
    const std::string removed =
        "kv1sndx: s" + std::to_string(whole + 1) + ".wav: stopped by a signal; incomplete file " +
        (earlier_.empty() ? "removed\n" : "removed; the earlier file is kept\n");
    if (r.out.compare(0, lines.size(), lines) != 0) return "lines of whole sounds lost";
    if (r.out.size() > lines.size()) {
      const std::string next = "File: s" + std::to_string(whole + 1) +
                               ".wav   \tSize: " + std::to_string(sounds_[whole].size() / 1024) +
                               " KB\n";
      if (r.out.substr(lines.size()) != next)
        return "more lines than sounds: " + r.out.substr(lines.size());
      if (r.err != removed) return "a sound's line, but no word of its removal: " + r.err;
    } else if (!r.err.empty() && r.err != removed) {
      return "said: " + r.err;
    }
    return "";
  }

  // Stops runs at random moments: `rounds` of each signal that stands
  // for a stop on this system.
  void stopatrandom(int rounds, unsigned seed) {
    // How long a run takes once it has begun to write.
    RunningTool first = start();
    const auto began = Clock::now();
    const ToolRun whole = first.wait();
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(checkleft(whole, 0), "");

    // Wine turns SIGINT into the Ctrl+C it stands for; no other signal is
    // a Windows matter.
    const std::vector<int> signals =
        testkit::windows() ? std::vector<int>{SIGINT} : std::vector<int>{SIGKILL, SIGTERM, SIGINT};
    // KV1SNDX_STRESS_SEED picks other moments, for longer runs of this test.
    const char* given = std::getenv("KV1SNDX_STRESS_SEED");
    std::mt19937 pick(given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                       : seed);
    for (int round = 0; round < rounds; ++round) {
      const int sig = signals[static_cast<std::size_t>(round) % signals.size()];
      const auto wait = std::chrono::microseconds(pick() % (span.count() + 1));
      SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(sig) +
                   " after " + std::to_string(wait.count()) + " us");
      RunningTool tool = start();
      std::this_thread::sleep_for(wait);
      tool.signal(sig);
      const ToolRun r = tool.wait();
      const int stopped =
          testkit::windows() ? 0x3A : 128 + sig;  // STATUS_CONTROL_C_EXIT's low byte
      EXPECT_TRUE(r.status == stopped || r.status == 0) << r.status << " " << r.err;
      EXPECT_EQ(checkleft(r, sig), "");
    }
  }

  std::vector<Bytes> sounds_;
  std::vector<Bytes> earlier_;  // what each output's name held before the run
};

TEST_F(Interrupt, AtRandomMomentsLeavesOnlyWholeSoundsWithTheirLines) {
  stopatrandom(testkit::windows() ? 12 : 36, 7U);
}

TEST_F(Interrupt, AtRandomMomentsOverAnEarlierRunKeepsEachEarlierFileOrTheNewWhole) {
  // Files of every output's name, none the sound the run makes of it.
  for (std::size_t k = 1; k <= sounds_.size(); ++k) {
    earlier_.push_back(wav(ramp(30 + k % 7, static_cast<std::uint8_t>(k + 3))));
  }
  stopatrandom(testkit::windows() ? 12 : 36, 11U);
}

TEST_F(Interrupt, AStuckReaderOfTheLinesKeepsNoSignalFromEndingTheRun) {
  // Lines enough to fill a pipe many times over.
  sounds_.clear();
  ResBuilder b;
  for (int i = 0; i < 8000; ++i) {
    sounds_.push_back(ramp(20 + static_cast<std::size_t>(i % 50), static_cast<std::uint8_t>(i)));
    b.chunk(sounds_.back());
  }
  writefile(at("in.res"), b.image());
  const fs::path pipe = fs::temp_directory_path() / ("kv1sndx-stuck-" + std::to_string(getpid()));
  // Wine turns SIGINT into the Ctrl+C it stands for.
  const std::vector<int> signals =
      testkit::windows() ? std::vector<int>{SIGINT} : std::vector<int>{SIGTERM, SIGINT};
  for (const int sig : signals) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename() != "in.res") fs::remove(e.path());
    }
    fs::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // never read until the end
    ASSERT_GE(reader, 0);
    ToolOptions o;
    o.args = {"in.res", "-o", "s"};
    o.stdoutpath = pipe;
    o.seconds = 30;
    RunningTool tool = starttool(dir.path(), o);
    // Until the pipe is full and the run waits on it.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(at("s1.wav")) && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const auto signalled = Clock::now();
    tool.signal(sig);
    const ToolRun r = tool.wait();
    const auto took = Clock::now() - signalled;
    EXPECT_EQ(r.status, testkit::windows() ? 0x3A : 128 + sig)
        << r.err;  // STATUS_CONTROL_C_EXIT's low byte
    EXPECT_LT(took, std::chrono::seconds(3)) << "the run waited for the reader";
    // Whole sounds, one after another, and nothing else.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name == "in.res") continue;
      ++files;
      ASSERT_TRUE(name.size() > 5 && name[0] == 's') << name;
      const std::size_t k = std::stoul(name.substr(1, name.size() - 5));
      ASSERT_TRUE(k >= 1 && k <= sounds_.size()) << name;
      EXPECT_EQ(readfile(e.path()), wav(sounds_[k - 1])) << name << " is not whole";
    }
    EXPECT_LT(files, sounds_.size()) << "the run was not stopped";
    EXPECT_TRUE(fs::exists(at("s1.wav")));
    EXPECT_TRUE(fs::exists(at("s" + std::to_string(files) + ".wav"))) << "a gap in the sounds";
    // What the pipe took is whole lines.
    std::string got;
    char block[65536];
    for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;)
      got.append(block, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_TRUE(got.empty() || got.back() == '\n') << "half a line";
  }
  fs::remove(pipe);
}

}  // namespace
}  // namespace kv1sndx
