/*
 * Builds the wording of the run's messages and returns it; nothing is written from here. Messages
 * tied to a file mostly pass through line(), whose byte-offset overload builds on the plain one,
 * so prefix and line end come from one spot. headproblem(), fate() and samenames() yield bare
 * phrases to be set into a longer message. The text for a stop by signal comes in two halves,
 * which must be written head first.
 */
#include "messages.h"

namespace kv1sndx::message {

namespace {

std::string line(const std::string& file, const std::string& what) {
  return "kv1sndx: " + file + ": " + what + "\n";
}

// With file "a.res", byte 12 and "x" this gives "kv1sndx: a.res: byte 12: x" and a line end.
std::string line(const std::string& file, std::uint64_t byte, const std::string& what) {
  return line(file, "byte " + std::to_string(byte) + ": " + what);
}

// Completes a phrase such as "incomplete file ...". An empty `failure` means the clean-up worked;
// `created` chooses between the wording for removing and for emptying.
std::string fate(const Discarded& d) {
  if (d.created) return d.failure.empty() ? "removed" : "could not be removed: " + d.failure;
  return d.failure.empty() ? "left empty" : "could not be emptied: " + d.failure;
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

// readmovhead() sets `need` only for the two cut results, so `counts` belongs in those messages
// alone. With 500 bytes left at a signature it reads "500 of 1030".
std::string notextracted(const std::string& in, std::uint64_t byte, const HeadRead& r) {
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
      break;
  }
  return {};
}

std::string cutsamples(const std::string& in, std::uint64_t byte, const std::string& out,
                       std::uint64_t have, std::uint64_t declared) {
  return line(in, byte,
              "end of file inside a chunk's samples; " + out + " holds " + std::to_string(have) +
                  " of " + std::to_string(declared) + " sample bytes");
}

std::string cannotread(const std::string& in, const std::string& reason) {
  return line(in, "cannot open for reading: " + reason);
}

std::string cannotwrite(const std::string& out, const std::string& reason) {
  return line(out, "cannot open for writing: " + reason);
}

std::string readerror(const std::string& in, std::uint64_t byte, const std::string& reason) {
  return line(in, byte, "read error: " + reason);
}

std::string readerror(const std::string& in, std::uint64_t byte, const std::string& reason,
                      const std::string& out, const Discarded& d) {
  return line(in, byte, "read error: " + reason + "; incomplete " + out + " " + fate(d));
}

std::string writeerror(const std::string& out, const std::string& reason, const Discarded& d) {
  return line(out, "write error: " + reason + "; incomplete file " + fate(d));
}

std::string stdoutfailed() { return "kv1sndx: standard output: write error\n"; }

// `in` is named twice because the clash ends the extraction of that whole input, not just of the
// one sound.
std::string clash(const std::string& in, std::uint64_t number, const std::string& out,
                  std::uint64_t theirs, const std::string& earlier) {
  return line(in, "sound " + std::to_string(number) + " not written: " + out + " holds sound " +
                      std::to_string(theirs) + " of " + earlier + " from this run; the rest of " +
                      in + " is not extracted");
}

// Has neither prefix nor line end, the form in which misuse() takes its problem.
std::string samenames(const std::string& first, const std::string& second) {
  return first + " and " + second + " would give their sounds the same names";
}

std::string misuse(const std::string& problem) {
  return "kv1sndx: " + problem + "\nTry 'kv1sndx --help'.\n";
}

// Bypasses line(), which would end the line: the trailing space is where stoppedfate() carries on.
std::string stoppedhead(const std::string& out) {
  return "kv1sndx: " + out + ": stopped by a signal; incomplete file ";
}

// Returns string literals, which need no allocation and outlive the call. The reason for a
// failure, which fate() would add, is left out.
const char* stoppedfate(bool created, bool ok) {
  if (created) return ok ? "removed\n" : "could not be removed\n";
  return ok ? "left empty\n" : "could not be emptied\n";
}

namespace {

const char* answername(Prompt p) {
  return p == Prompt::input ? "the input file name" : "the output base name";
}

}  // namespace

// "standard input" stands where a file name would. The std::string around the first literal is
// needed, as two char pointers cannot be added.
std::string noanswer(Prompt p) {
  return line("standard input", std::string("ended before ") + answername(p));
}

std::string nulanswer(Prompt p) {
  return line("standard input", std::string(answername(p)) + " holds a NUL byte");
}

std::string nomoreshown(const std::string& in) {
  return line(in, "more chunks not extracted for the same reason are counted, not shown");
}

// Gives no byte offset, since the count covers chunks at many places.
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
      break;
  }
  return {};
}

}  // namespace kv1sndx::message
