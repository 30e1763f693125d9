/*
 * Turns counts, byte offsets, warnings and failures into finished English sentences for the page.
 * Each function builds its string from its arguments alone and keeps no state, so they can be
 * called in any order. Numbers in the sentences go through the comma grouping of number(), lengths
 * through duration(), and a run's sentences through in(), which puts the resource file's name in
 * front. Reasons and file names are inserted as they come, and the full stop is added here, so a
 * reason is passed without one.
 */
#include "sentences.h"

namespace kv1sndx::sentences {

namespace {

constexpr std::uint64_t kRate = 22050;  // samples a second, in every recording

// Pads to two digits: 5 gives 05. A value of 100 or more would come out unpadded at full length,
// so callers pass remainders below 100.
std::string two(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A length as a player shows it: 0:02, 12:34, 1:02:03.
std::string clock(std::uint64_t samples) {
  // Rounds to the nearest second before splitting, so that a carry reaches the minutes and hours:
  // 79,371,180 samples (3599.6 s) become 3600 and read 1:00:00.
  const std::uint64_t all = (samples + kRate / 2) / kRate;
  const std::uint64_t h = all / 3600;
  const std::uint64_t m = all / 60 % 60;
  const std::uint64_t s = all % 60;
  return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : std::to_string(m) + ":" + two(s);
}

std::string passedby(const Warning& w) {
  const std::string at = "The chunk at byte " + number(w.byte);
  // Only an impossible header is worded as not being a recording; any other result is told as a
  // cut by the end of the file.
  if (w.why.result == HeadRead::Result::impossible) {
    const std::string value = w.why.problem == HeadProblem::datalength
                                  ? "data length " + number(w.why.head.datalength)
                                  : "data offset " + number(w.why.head.dataoffset);
    return at + " is not a real recording (impossible " + value + "), so it was passed by.";
  }
  return at + " is cut off by the end of the file before its samples, so it was not extracted.";
}

std::string notshown(const Warning& w) {
  const std::string more = number(w.count) + " more chunks ";
  if (w.why.result == HeadRead::Result::impossible) {
    return more + "passed by: impossible header values.";
  }
  // Tells a file that ends within the header from one that ends after it, which passedby() does
  // not do for a single chunk.
  return more + "not extracted: end of file " +
         (w.why.result == HeadRead::Result::cutheader ? "inside a chunk header"
                                                      : "before a chunk's samples") +
         ".";
}

// The sentence of a resource file's run, naming the resource file where it
// was found in a disc image or archive.
std::string in(const std::string& name, const std::string& text) {
  return name.empty() ? text : name + ": " + text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  // The separator depends on text already being in `all`, so one name stands alone and no names
  // give an empty string.
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  return all;
}

}  // namespace

std::string number(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: in 44969 that is at i = 2,
    // with 969 to come. The test i > 0 keeps 969 from becoming ,969.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string duration(std::uint64_t samples) {
  if (samples >= 60 * kRate) return clock(samples);
  // A hundredth of a second, rounded as the page's lengths are.
  const std::uint64_t hundredths = (samples * 100 + kRate / 2) / kRate;
  // two() keeps the zero after the point: 23,153 samples are 105 hundredths and read 1.05 s, not
  // 1.5 s.
  return std::to_string(hundredths / 100) + "." + two(hundredths % 100) + " s";
}

std::vector<std::string> warning(const std::string& name, const Warning& w) {
  std::string text;
  switch (w.kind) {
    case Warning::Kind::passedby:
      text = passedby(w);
      break;
    case Warning::Kind::cutsamples:
      text = "The recording at byte " + number(w.byte) +
             " is cut off by the end of the file: " + w.file + " holds " + number(w.have) +
             " of its " + number(w.need) + " samples.";
      break;
    case Warning::Kind::notshown:
      text = notshown(w);
      break;
  }
  std::vector<std::string> all{in(name, text)};
  // The result holds one sentence, or two here; only the first carries the resource file's name.
  if (w.lastshown)
    all.emplace_back("More chunks not extracted for the same reason are counted, not shown.");
  return all;
}

std::string failure(const std::string& name, const Failure& f) {
  switch (f.kind) {
    case Failure::Kind::readerror:
      // The page writes no file: the recording it was reading is not listed.
      return in(name, "The file could not be read at byte " + number(f.byte) + ": " + f.reason +
                          (f.file.empty() ? "."
                                          : "; the recording being read there (" + f.file +
                                                ") is not in the list."));
    case Failure::Kind::clash:
      return in(name, "Recording " + number(f.number) + " was not extracted: " + f.file +
                          " is recording " + number(f.theirs) + " of " + f.earlier +
                          ", found before it, so the rest is not read.");
    // Both kinds leave the switch for the general wording below, the file and then the reason.
    case Failure::Kind::cannotwrite:
    case Failure::Kind::writeerror:
      break;
  }
  return in(name, said(f.file, f.reason));
}

std::string toolarge(std::uint64_t recording, std::uint64_t offset, std::uint64_t samples) {
  return "Recording " + number(recording) + " at byte " + number(offset) + " (" +
         duration(samples) +
         ") is too large for this browser's memory, so it is not in the list; the console tool "
         "extracts it.";
}

std::string searchfailed(const std::string& file, const std::string& reason) {
  return file + " could not be read: " + reason + ".";
}

std::string said(const std::string& file, const std::string& what) {
  return file + ": " + what + ".";
}

std::string movedaside(const std::string& file, const std::string& first, const std::string& folder,
                       bool later) {
  return file + " has the name of " + first +
         (later ? ", the game's own copy, found after it" : ", found before it") +
         ": its recordings are named " + folder + "/….";
}

std::string zeroed(const std::string& file, std::uint64_t from, std::uint64_t to,
                   const std::string& reason, const std::vector<std::string>& touched, bool lost) {
  // Each ending closes the sentence itself, so a new clause must bring its own full stop.
  return file + ": bytes " + number(from) + " to " + number(to) + " were read as zeros: " + reason +
         (touched.empty() ? "."
                          : "; the recordings there hold wrong bytes: " + joined(touched) +
                                (lost ? "; a recording may have been lost there." : "."));
}

std::string noresources(const std::vector<std::string>& otherres, std::uint64_t more) {
  std::string text = "No language resource file (XXXalog.res or XXXbark.res) is in it";
  // With no other .res files to list, the sentence ends here and `more` is not used.
  if (otherres.empty()) return text + ".";
  text += "; the .res files in it: " + joined(otherres);
  if (more > 0) text += " and " + number(more) + " more";
  return text + ".";
}

}  // namespace kv1sndx::sentences
