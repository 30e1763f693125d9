// The console dialogue, driven through string streams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KV1SNDX.h"
#include "dialogue.h"
#include "dialoguecases.h"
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

// Every case of the table in process, over files in memory; the end-to-end
// tests run the same table through the built program.
TEST(Dialogue, EveryCaseOfTheTableInProcess) {
  for (const testkit::DialogueCase& c : testkit::dialoguecases()) {
    SCOPED_TRACE(c.what);
    MemoryStorage storage;
    if (c.input) storage.input(*c.input);
    for (const std::string& name : c.nofolder) storage.refuse(name, "No such file or directory");
    const Session r = runwith(c.answers, storage);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(storage.files[name], bytes) << name;
    EXPECT_EQ(storage.files.size(), c.files.size());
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

}  // namespace
}  // namespace kv1sndx

namespace kv1sndx {
namespace {

// The console's window waits for Enter only when it was made for the tool
// alone and the user types at it.
}  // namespace
}  // namespace kv1sndx
