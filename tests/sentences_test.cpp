// The page's sentences for what a run and its batch report.
#include "sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv1sndx::Failure;
using kv1sndx::HeadProblem;
using kv1sndx::HeadRead;
using kv1sndx::Warning;
namespace say = kv1sndx::sentences;

// Fills in both header numbers whatever the problem, so a sentence that picks the wrong one shows:
// 44,969 belongs in the text for datalength, 7 in the text for dataoffset. `last` sets lastshown,
// which the cases below expect to add a second sentence.
Warning passedby(std::uint64_t byte, HeadRead::Result result, HeadProblem problem, bool last) {
  Warning w;
  w.kind = Warning::Kind::passedby;
  w.byte = byte;
  w.why.result = result;
  w.why.problem = problem;
  w.why.head.datalength = 44969;
  w.why.head.dataoffset = 7;
  w.lastshown = last;
  return w;
}

// A count stands for many chunks, so no byte is set here: the sentence is made from the reason and
// the count.
Warning notshown(HeadRead::Result result, std::uint64_t count) {
  Warning w;
  w.kind = Warning::Kind::notshown;
  w.why.result = result;
  w.count = count;
  return w;
}

// The commas have to fall right on both sides of a group's edge (999 and 1,000) and where the
// leading group has one, two or three digits. The last value is the largest a 64-bit unsigned
// number holds, so a step through a signed or narrower type would show here.
TEST(Sentences, NumbersInGroupsOfThree) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {44969, "44,969"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {18446744073709551615ULL, "18,446,744,073,709,551,615"}};
  for (const auto& [n, want] : cases) EXPECT_EQ(say::number(n), want) << n;
}

// The cases work out at 22,050 samples a second: 11,025 is half a second, 1,323,000 a minute.
// Under a minute the time is rounded to the nearest hundredth: 110 samples are 0.00499 s, 111 are
// 0.00503 s. From a minute on it is rounded to the nearest second: 1,333,999 samples are just
// under 60.5 s and give 1:00, 1,334,025 are 60.5 s and give 1:01.
TEST(Sentences, DurationsInSecondsUnderAMinuteElseAsAClock) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0.00 s"},         {110, "0.00 s"},         {111, "0.01 s"},   {11025, "0.50 s"},
      {1322978, "60.00 s"},  {1323000, "1:00"},       {1333999, "1:00"}, {1334025, "1:01"},
      {79380000, "1:00:00"}, {2147483647, "27:03:12"}};
  // The form is chosen by the samples, before any rounding: 1,322,978 is 22 short of a minute, so
  // it stays in seconds although it rounds to 60.00 s. The largest case is 97,391.55 s, which
  // rounds up to 97,392 s, or 27:03:12.
  for (const auto& [samples, want] : cases) EXPECT_EQ(say::duration(samples), want) << samples;
}

// A warning gives a list of sentences, compared whole, so an extra or absent second sentence fails
// as well as a wrong word.
TEST(Sentences, Warnings) {
  using R = HeadRead::Result;
  // Built by hand, as neither helper sets the file's name and the two sample counts that this kind
  // puts in its sentence.
  Warning cut;
  cut.kind = Warning::Kind::cutsamples;
  cut.byte = 5000;
  cut.file = "citalog003.wav";
  cut.have = 1000;
  cut.need = 44969;
  // Expected after the first sentence where lastshown is set, whichever reason the chunk was
  // passed by for. It carries no file name, even where the first sentence starts with one.
  const std::string more = "More chunks not extracted for the same reason are counted, not shown.";
  // `in` is the resource file's name, put before the first sentence with a colon, or empty for no
  // prefix. The results cutheader and cutbefore share one sentence while chunks are shown singly,
  // but have a reason each once they are counted.
  const struct {
    std::string in;
    Warning w;
    std::vector<std::string> want;
  } cases[] = {
      {"",
       passedby(1234567, R::impossible, HeadProblem::datalength, false),
       {"The chunk at byte 1,234,567 is not a real recording (impossible data length 44,969), so "
        "it was passed by."}},
      {"CITALOG.RES",
       passedby(0, R::impossible, HeadProblem::dataoffset, true),
       {"CITALOG.RES: The chunk at byte 0 is not a real recording (impossible data offset 7), so "
        "it was passed by.",
        more}},
      {"",
       passedby(100, R::cutbefore, HeadProblem::none, false),
       {"The chunk at byte 100 is cut off by the end of the file before its samples, so it was "
        "not extracted."}},
      {"",
       passedby(999, R::cutheader, HeadProblem::none, true),
       {"The chunk at byte 999 is cut off by the end of the file before its samples, so it was "
        "not extracted.",
        more}},
      {"",
       cut,
       {"The recording at byte 5,000 is cut off by the end of the file: citalog003.wav holds "
        "1,000 of its 44,969 samples."}},
      {"",
       notshown(R::impossible, 12345),
       {"12,345 more chunks passed by: impossible header values."}},
      {"A/B.RES",
       notshown(R::cutheader, 1),
       {"A/B.RES: 1 more chunks not extracted: end of file inside a chunk header."}},
      {"",
       notshown(R::cutbefore, 2),
       {"2 more chunks not extracted: end of file before a chunk's samples."}},
  };
  for (const auto& c : cases) EXPECT_EQ(say::warning(c.in, c.w), c.want) << c.want.front();
}

// One Failure is changed step by step for the read errors; the other kinds start from a fresh one,
// so that no field is left over from the kind before.
TEST(Sentences, Failures) {
  Failure reading;
  reading.kind = Failure::Kind::readerror;
  reading.byte = 1048576;
  reading.reason = "the file changed or went away after it was chosen";
  reading.file = "going129.wav";
  EXPECT_EQ(say::failure("", reading),
            "The file could not be read at byte 1,048,576: the file changed or went away after it "
            "was chosen; the recording being read there (going129.wav) is not in the list.");
  // With no file name, no recording was being read, so the clause about it has to go and the
  // sentence ends after the reason. Byte 0 must still be printed as a place in the file.
  reading.file.clear();
  reading.byte = 0;
  reading.reason = "Input/output error";
  EXPECT_EQ(say::failure("X.RES", reading),
            "X.RES: The file could not be read at byte 0: Input/output error.");

  // Two recordings want one file name: `number` is the one refused here, `theirs` the one in
  // `earlier` that had the name first. Swapping the two would read well and be wrong, so they
  // differ (3 and 7).
  Failure clash;
  clash.kind = Failure::Kind::clash;
  clash.number = 3;
  clash.file = "citalog003.wav";
  clash.theirs = 7;
  clash.earlier = "other.res";
  EXPECT_EQ(say::failure("", clash),
            "Recording 3 was not extracted: citalog003.wav is recording 7 of other.res, found "
            "before it, so the rest is not read.");

  // Here the WAV file's own name opens the sentence, and neither a byte nor a recording's number
  // appears in it.
  Failure writing;
  writing.kind = Failure::Kind::cannotwrite;
  writing.file = "citalog001.wav";
  writing.reason = "No space left";
  EXPECT_EQ(say::failure("", writing), "citalog001.wav: No space left.");
}

// The arguments are the recording's number, its byte and its samples. The samples are shown as a
// time, by the same rounding as in the durations above: 2,147,483,647 gives 27:03:12.
TEST(Sentences, TooLarge) {
  EXPECT_EQ(say::toolarge(3, 1000000, 2147483647),
            "Recording 3 at byte 1,000,000 (27:03:12) is too large for this browser's memory, so "
            "it is not in the list; the console tool extracts it.");
}

TEST(Sentences, WhatTheBatchSays) {
  EXPECT_EQ(say::searchfailed("game.iso", "refused"), "game.iso could not be read: refused.");
  EXPECT_EQ(say::said("game.iso", "a damaged entry"), "game.iso: a damaged entry.");
  EXPECT_EQ(say::movedaside("CD2/CITALOG.RES", "CD1/CITALOG.RES", "CD2"),
            "CD2/CITALOG.RES has the name of CD1/CITALOG.RES, found before it: its recordings "
            "are named CD2/….");
  // The last argument turns the order round: the copy found first is the one moved aside, because
  // the later one is the game's own. The sentence then says "found after it" instead of "found
  // before it".
  EXPECT_EQ(
      say::movedaside("BACKUP/DATA/CITALOG.RES", "CDROM/DATA/CITALOG.RES", "BACKUP-DATA", true),
      "BACKUP/DATA/CITALOG.RES has the name of CDROM/DATA/CITALOG.RES, the game's own copy, "
      "found after it: its recordings are named BACKUP-DATA/….");
  // Both ends of the range are inclusive: 2,048 to 4,095 is one block of 2,048 bytes. With no
  // recordings touched, the sentence stops after the reason.
  EXPECT_EQ(say::zeroed("CITALOG.RES", 2048, 4095, "sector 1 unreadable", {}),
            "CITALOG.RES: bytes 2,048 to 4,095 were read as zeros: sector 1 unreadable.");
  EXPECT_EQ(say::zeroed("CITALOG.RES", 2048, 4095, "sector 1 unreadable",
                        {"citalog001.wav", "citalog002.wav"}),
            "CITALOG.RES: bytes 2,048 to 4,095 were read as zeros: sector 1 unreadable; the "
            "recordings there hold wrong bytes: citalog001.wav, citalog002.wav.");
  // The last argument adds the clause on a lost recording after the list of names, so the list has
  // to end without a full stop of its own.
  EXPECT_EQ(say::zeroed("CITALOG.RES", 2048, 4095, "sector 1 unreadable", {"citalog001.wav"}, true),
            "CITALOG.RES: bytes 2,048 to 4,095 were read as zeros: sector 1 unreadable; the "
            "recordings there hold wrong bytes: citalog001.wav; a recording may have been lost "
            "there.");
  // Kept without its full stop, since the list of other .res files may follow it after a
  // semicolon.
  const std::string none = "No language resource file (XXXalog.res or XXXbark.res) is in it";
  EXPECT_EQ(say::noresources({}, 0), none + ".");
  EXPECT_EQ(say::noresources({"a.res", "b.res"}, 0),
            none + "; the .res files in it: a.res, b.res.");
  // The second argument counts files beyond those named, so it is added to the list and not
  // compared with its length. It is grouped in threes like other numbers.
  EXPECT_EQ(say::noresources({"a.res"}, 1234),
            none + "; the .res files in it: a.res and 1,234 more.");
}

}  // namespace
