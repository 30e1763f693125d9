/*
 * Builds the text for standard error as finished strings, from events or plain values passed in,
 * and writes nothing itself. The two line() helpers add the "kv1sndx: FILE: " prefix and the line
 * end for the functions that report on one file, so the form is set in one place. warning() and
 * failure() choose the words by the event's kind and leave details to small helpers. The functions
 * share no changing state and need no order of calls.
 */
#include "messages.h"

#include "KV1SNDX.h"
#include "naming.h"

namespace kv1sndx::message {

namespace {

std::string line(const std::string& file, const std::string& what) {
  return "kv1sndx: " + file + ": " + what + "\n";
}

// The byte number becomes part of the message: a.res, 512 and "read error: x" give "kv1sndx:
// a.res: byte 512: read error: x".
std::string line(const std::string& file, std::uint64_t byte, const std::string& what) {
  return line(file, "byte " + std::to_string(byte) + ": " + what);
}

// A failure outweighs a kept earlier file: created and kept with the failure "busy" gives "could
// not be removed: busy". The text ends a caller's sentence, so it has neither prefix nor line end.
std::string fate(const Discarded& d) {
  if (d.created && d.kept && d.failure.empty()) return "removed; the earlier file is kept";
  if (d.created) return d.failure.empty() ? "removed" : "could not be removed: " + d.failure;
  return d.failure.empty() ? "left empty" : "could not be emptied: " + d.failure;
}

// Only the two cut results use the byte counts; an impossible header is explained by headproblem()
// instead. A result that is no problem gives an empty string and so no line.
std::string passedby(const std::string& in, std::uint64_t byte, const HeadRead& r) {
  const std::string counts = std::to_string(r.have) + " of " + std::to_string(r.need);
  switch (r.result) {
    case HeadRead::Result::cutheader:
      return line(in, byte,
                  "end of file inside a chunk header (" + counts + " bytes); chunk not extracted");
    case HeadRead::Result::cutbefore:
      return line(in, byte,
                  "end of file before a chunk's samples (" + counts +
                      " bytes up to them); chunk not extracted");
    case HeadRead::Result::impossible:
      return line(in, byte, "chunk passed by: " + headproblem(r.problem, r.head));
    case HeadRead::Result::ok:
    case HeadRead::Result::kinds:
      break;
  }
  return {};
}

// Speaks for `count` chunks at once, so it gives no byte number and, for impossible headers, no
// single value.
std::string notshown(const std::string& in, HeadRead::Result result, std::uint64_t count) {
  const std::string more = std::to_string(count) + " more chunks ";
  switch (result) {
    case HeadRead::Result::cutheader:
      return line(in, more + "not extracted: end of file inside a chunk header");
    case HeadRead::Result::cutbefore:
      return line(in, more + "not extracted: end of file before a chunk's samples");
    case HeadRead::Result::impossible:
      return line(in, more + "passed by: impossible header values");
    case HeadRead::Result::ok:
    case HeadRead::Result::kinds:
      break;
  }
  return {};
}

}  // namespace

std::string headproblem(HeadProblem problem, const MovHead& head) {
  switch (problem) {
    case HeadProblem::datalength:
      return "impossible data length " + std::to_string(head.datalength);
    case HeadProblem::dataoffset:
      return "impossible data offset " + std::to_string(head.dataoffset);
    case HeadProblem::none:
      break;
  }
  return {};
}

std::string warning(const std::string& in, const Warning& w) {
  switch (w.kind) {
    case Warning::Kind::passedby: {
      std::string said = passedby(in, w.byte, w.why);
      // `lastshown` adds a second line to the same string, telling the reader that later chunks
      // like this one are only counted; notshown() words that count.
      if (w.lastshown) {
        said += line(in, "more chunks not extracted for the same reason are counted, not shown");
      }
      return said;
    }
    case Warning::Kind::cutsamples:
      return line(in, w.byte,
                  "end of file inside a chunk's samples; " + w.file + " holds " +
                      std::to_string(w.have) + " of " + std::to_string(w.need) + " sample bytes");
    case Warning::Kind::notshown:
      return notshown(in, w.why.result, w.count);
  }
  return {};
}

std::string failure(const std::string& in, const Failure& f) {
  switch (f.kind) {
    case Failure::Kind::cannotwrite:
      // The line opens with the path that was refused, not with `in`; where `failed` is empty, the
      // output file's own name stands in.
      return line(f.failed.empty() ? f.file : f.failed, "cannot open for writing: " + f.reason);
    case Failure::Kind::readerror:
      // Without an output file there is nothing incomplete to report, so the line ends with the
      // reason.
      if (f.file.empty()) return line(in, f.byte, "read error: " + f.reason);
      return line(in, f.byte,
                  "read error: " + f.reason + "; incomplete " + f.file + " " + fate(f.discarded));
    case Failure::Kind::writeerror:
      return line(f.file, "write error: " + f.reason + "; incomplete file " + fate(f.discarded));
    case Failure::Kind::clash:
      return line(in, "sound " + std::to_string(f.number) + " not written: " + f.file +
                          " holds sound " + std::to_string(f.theirs) + " of " + f.earlier +
                          " from this run; the rest of " + in + " is not extracted");
  }
  return {};
}

std::string cannotread(const std::string& in, const std::string& reason) {
  return line(in, "cannot open for reading: " + reason);
}

std::string cannotsearch(const std::string& in, const std::string& reason) {
  return line(in, "cannot read: " + reason);
}

std::string damaged(const std::string& in, const std::string& reason) { return line(in, reason); }

std::string noted(const std::string& in, const std::string& what) { return line(in, what); }

std::string zeroed(const std::string& in, std::uint64_t from, std::uint64_t to,
                   const std::string& why, const std::vector<std::string>& touched, bool known,
                   bool lost) {
  const std::string said = "bytes " + std::to_string(from) + " to " + std::to_string(to) +
                           " were read as zeros: " + why + "; ";
  // This test comes first because `touched` may be incomplete when `known` is false, and naming
  // only some sounds would suggest that the others are whole.
  if (!known) return line(in, said + "the sounds there may hold wrong bytes");
  if (touched.empty()) {
    return line(in, said + "no sound written lies there, but one may have been missed");
  }
  std::string names;
  for (const std::string& n : touched) names += (names.empty() ? "" : ", ") + printable(n);
  // Both halves of the phrase follow the count: a and b give "the sounds there, a, b, hold wrong
  // bytes", a alone "the sound there, a, holds wrong bytes". `lost` matters only here, as the line
  // for no touched sound already says that one may have been missed.
  return line(in, said + (touched.size() == 1 ? "the sound there, " : "the sounds there, ") +
                      names + (touched.size() == 1 ? ", holds" : ", hold") + " wrong bytes" +
                      (lost ? ", and a recording may have been lost there" : ""));
}

std::string movedaside(const std::string& in, const std::string& first, const std::string& folder,
                       bool later) {
  // `later` only changes what is said of the order in which the two were found; the sounds go into
  // `folder` either way.
  return line(in, "its name is that of " + first +
                      (later ? ", the game's own copy, found after it" : ", found before it") +
                      ": its sounds go into " + folder + "/");
}

std::string noresources(const std::string& in, const std::vector<std::string>& otherres,
                        std::uint64_t more) {
  std::string said = line(in, "no language resource file (XXXalog.res or XXXbark.res) in it");
  // With no other .res files the first line stands alone and `more` is not looked at. With x.res,
  // y.res and 3 more, a second line ends in "x.res, y.res and 3 more".
  if (otherres.empty()) return said;
  std::string names;
  for (const std::string& n : otherres) names += (names.empty() ? "" : ", ") + n;
  if (more > 0) names += " and " + std::to_string(more) + " more";
  return said + line(in, "the .res files in it: " + names);
}

std::string noimage(const std::string& in) {
  return line(in,
              "no recording in it, and it is no disc image or archive kv1sndx reads (an "
              "audio track, or a data track of a form it does not know, holds none)");
}

std::string latesession(const std::string& in, std::uint64_t first) {
  return line(in, "its first sector is sector " + std::to_string(first) +
                      " of the disc, as in the image of a later session alone, whose addresses "
                      "count from the disc's start: make an image of the whole disc");
}

std::string unsearched(const std::string& in, const std::vector<std::string>& images) {
  std::string names;
  for (const std::string& n : images) names += (names.empty() ? "" : ", ") + n;
  return line(
      in, "disc images and archives in a folder are not searched; give them as FILEs: " + names);
}

std::string cannotmakefolder(const std::string& folder, const std::string& reason) {
  return line(folder, "cannot make the folder: " + reason);
}

std::string cannotmakenewfolder(const std::string& folder, const std::string& reason) {
  return line(folder,
              "cannot make the folder for its sounds: " + reason + "; name another with -d DIR");
}

std::string stdoutfailed(const std::string& reason) {
  // exitstatus() passes an empty reason when it was given no function to ask for one.
  return line("standard output", reason.empty() ? "write error" : reason);
}

std::string misuse(const std::string& problem) {
  return "kv1sndx: " + problem + "\nTry 'kv1sndx --help' for more information.\n";
}

// Gives a bare problem without prefix or line end, the form that misuse() takes.
std::string samenames(const std::string& first, const std::string& second) {
  return first + " and " + second + " would give their sounds the same names";
}

// The pieces join as head, file name, middle and one ending: "kv1sndx: OUT: stopped by a signal;
// incomplete file removed". Blanks and line ends are in the pieces, so nothing needs adding
// between them. The endings match the wording of fate(), but without the reason for a failure.
StopWords stopwords() {
  StopWords w;
  w.head = "kv1sndx: ";
  w.middle = ": stopped by a signal; incomplete file ";
  w.removed = "removed\n";
  w.removedkept = "removed; the earlier file is kept\n";
  w.notremoved = "could not be removed\n";
  w.emptied = "left empty\n";
  w.notemptied = "could not be emptied\n";
  return w;
}

namespace {

// Worded to fit both the end of a sentence, in noanswer(), and the start of one, in nulanswer().
const char* answername(Prompt p) {
  return p == Prompt::input ? "the input file name" : "the output base name";
}

}  // namespace

std::string noanswer(Prompt p) {
  return line(kStandardInput, std::string("ended before ") + answername(p));
}

std::string nulanswer(Prompt p) {
  return line(kStandardInput, std::string(answername(p)) + " holds a NUL byte");
}

}  // namespace kv1sndx::message
