// A file read ahead: the run reads a block itself while the thread is busy
// with an older one, every read lands on a page boundary, and the sounds
// are those the same bytes give from memory.
#include "readahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "consolelines.h"
#include "consolerun.h"
#include "memstorage.h"
#include "moviereader.h"
#include "platform.h"
#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx {
namespace {

using testkit::Bytes;
using testkit::ramp;
using testkit::ResBuilder;
using testkit::TempDir;
using testkit::writefile;

// What the reads of one test saw: who read, and whether each read that
// brought bytes landed on a page boundary. The thread's first read waits
// until the run has read a block of its own.
struct Reads {
  std::thread::id run;
  std::atomic<bool> threadwaiting{false};
  std::atomic<int> byrun{0};
  std::atomic<int> bythread{0};
  std::atomic<int> offpage{0};
};
Reads* seen = nullptr;

std::int64_t heldback(int fd, void* p, std::size_t n, std::uint64_t at) {
  if (std::this_thread::get_id() == seen->run) {
    ++seen->byrun;
  } else if (seen->bythread++ == 0) {
    seen->threadwaiting = true;
    for (int i = 0; i < 10000 && seen->byrun == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const std::int64_t got = sysreadat(fd, p, n, at);
  // Past a short read only the end of the file is asked for.
  if (got > 0 && reinterpret_cast<std::uintptr_t>(p) % 4096 != 0) ++seen->offpage;
  return got;
}

// A file whose window is read ahead through heldback().
class HeldBack : public ByteSource {
 public:
  explicit HeldBack(int fd) : fd_(fd) {}
  std::size_t read(std::uint8_t* /*p*/, std::size_t /*n*/) override { return 0; }
  std::unique_ptr<ByteWindow> window(std::size_t capacity, Look look, std::size_t reach) override {
    ReadAhead::Settings s;
    s.capacity = capacity;
    s.look = look;
    s.reach = reach;
    s.readat = heldback;
    auto w = ReadAhead::start(fd_, 0, s);
    // The run starts once the thread is busy with the oldest block.
    for (int i = 0; i < 10000 && !seen->threadwaiting; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return w;
  }

 private:
  int fd_;
};

TEST(ReadAhead, TheRunReadsABlockItselfWhileTheThreadIsBusy) {
  ResBuilder image;
  for (int i = 0; i < 12; ++i)
    image.fill(300000, 'M').chunk(ramp(90000, static_cast<std::uint8_t>(i)));
  const Bytes bytes = image.image();
  TempDir dir;
  writefile(dir.path() / "in.res", bytes);

  testkit::MemoryStorage memory;
  memory.input(bytes);
  std::ostringstream memout;
  std::ostringstream memerr;
  ASSERT_TRUE(testkit::extract(*memory.openin("in.res"), "in.res", "s", memory, memout, memerr));

  Reads reads;
  reads.run = std::this_thread::get_id();
  seen = &reads;
  const int fd = open((dir.path() / "in.res").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  HeldBack src(fd);
  testkit::MemoryStorage got;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_TRUE(testkit::extract(src, "in.res", "s", got, out, err));
  close(fd);
  seen = nullptr;

  EXPECT_GT(reads.byrun, 0);
  EXPECT_GT(reads.bythread, 0);
  EXPECT_EQ(reads.offpage, 0);
  EXPECT_EQ(got.files, memory.files);
  EXPECT_EQ(out.str(), memout.str());
  EXPECT_EQ(err.str(), memerr.str());
}

}  // namespace
}  // namespace kv1sndx
