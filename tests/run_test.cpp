// The console dialogue, driven through string streams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KV1SNDX.h"
#include "dialogue.h"
#include "expected.h"
#include "memstorage.h"
#include "resbuilder.h"

namespace kv1sndx {
namespace {

using testkit::kDialogue;
using testkit::MemoryStorage;
using testkit::ramp;
using testkit::ResBuilder;

struct Session {
  int status = -1;
  std::string out;
  std::string err;
};

Session runwith(const std::string& answers, MemoryStorage& storage) {
  std::istringstream in(answers);
  std::ostringstream out;
  std::ostringstream err;
  Session r;
  r.status = dialogue(in, out, err, storage);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(Dialogue, ExtractsUnderTheTypedBaseName) {
  MemoryStorage storage;
  storage.input(ResBuilder().chunk(ramp(2048)).chunk(ramp(10)).image());
  const Session r = runwith("citalog.res\nlogs/log\n", storage);
  EXPECT_EQ(r.status, kSuccess);
  EXPECT_EQ(r.out, kDialogue +
                       "File: logs/log1.wav   \tSize: 2 KB\n"
                       "File: logs/log2.wav   \tSize: 0 KB\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(storage.files.size(), 2U);
  EXPECT_EQ(storage.files["logs/log1.wav"].size(), 44U + 2048U);
}

TEST(Dialogue, NamesAreWhitespaceDelimitedWords) {
  struct Case {
    std::string answers;
    std::string firstfile;
  };
  const Case cases[] = {
      {"in.res base extra words\n", "base1.wav"},
      {"  \t\n in.res \n\n\t base\n", "base1.wav"},
      {"in.res\n" + std::string(300, 'x') + "\n", std::string(300, 'x') + "1.wav"},
  };
  for (const Case& c : cases) {
    MemoryStorage storage;
    storage.input(ResBuilder().chunk(ramp(5)).image());
    const Session r = runwith(c.answers, storage);
    EXPECT_EQ(r.status, kSuccess);
    EXPECT_EQ(r.out, kDialogue + "File: " + c.firstfile + "   \tSize: 0 KB\n");
    EXPECT_EQ(storage.files.count(c.firstfile), 1U);
  }
}

TEST(Dialogue, InputWithoutChunksSucceedsQuietly) {
  MemoryStorage storage;
  storage.input(testkit::Bytes{'M', 'O', 'V', 'E'});
  const Session r = runwith("a b", storage);
  EXPECT_EQ(r.status, kSuccess);
  EXPECT_EQ(r.out, kDialogue);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(storage.files.empty());
}

TEST(Dialogue, InputThatCannotBeOpened) {
  struct Case {
    std::string answers;
    std::string message;
  };
  const Case cases[] = {
      {"missing.res out\n",
       "kv1sndx: missing.res: cannot open for reading: No such file or directory\n"},
      {"", "kv1sndx: standard input: ended before the input file name\n"},
  };
  for (const Case& c : cases) {
    MemoryStorage storage;  // holds no input
    const Session r = runwith(c.answers, storage);
    EXPECT_EQ(r.status, kFailure);
    EXPECT_EQ(r.out, kDialogue);
    EXPECT_EQ(r.err, c.message);
  }
}

// Standard output that cannot be written to (a full disk, /dev/full) is a
// failure, not a success.
TEST(Dialogue, UnwritableStandardOutputIsAFailure) {
  struct Refuses : std::streambuf {
    int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
  } refuses;
  MemoryStorage storage;
  storage.input(ResBuilder().chunk(ramp(5)).image());
  std::istringstream in("in.res s\n");
  std::ostream out(&refuses);
  std::ostringstream err;
  EXPECT_EQ(dialogue(in, out, err, storage), kFailure);
  EXPECT_EQ(err.str(), "kv1sndx: standard output: write error\n");
  EXPECT_EQ(storage.files.size(), 1U);
}

TEST(Dialogue, FailedOutputEndsWithStatus1) {
  MemoryStorage storage;
  storage.input(ResBuilder().chunk(ramp(5)).image()).refuse("nodir/s1.wav");
  const Session r = runwith("in.res nodir/s", storage);
  EXPECT_EQ(r.status, kFailure);
  EXPECT_EQ(r.out, kDialogue + "Couldn't open file \"nodir/s1.wav\" for output\n");
}

}  // namespace
}  // namespace kv1sndx

namespace kv1sndx {
namespace {

// The console's window waits for Enter only when it was made for the tool
// alone and the user types at it.
}  // namespace
}  // namespace kv1sndx
