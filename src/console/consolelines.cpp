/*
 * Turns the events of a batch and its runs into console text. ConsoleBatch hears of the batch as a
 * whole and, at each start of a run, makes the observer that hears of that run: ProgressLines when
 * extracting, Listing when listing. Listing inherits the handling of warnings and failures, so
 * these reach `err_` in both modes, while `out_` carries the results. The streams are held by
 * reference and must outlive the observers.
 */
#include "consolelines.h"

#include <memory>
#include <ostream>

#include "messages.h"
#include "naming.h"
#include "wavfile.h"

namespace kv1sndx {

void ProgressLines::opened(const Recording& r) {
  // The division drops the remainder: a declared size of 2047 shows as 1 KB, and one below 1024 as
  // 0 KB.
  out_ << ("File: " + printable(r.file) + "   \tSize: " + std::to_string(r.declared / 1024) +
           " KB\n");
}

void ProgressLines::warned(const Warning& w) { err_ << message::warning(inname_, w); }

void ProgressLines::failed(const Failure& f) {
  if (dialogue_ && f.kind == Failure::Kind::cannotwrite) {
    out_ << "Couldn't open file \"" << f.file << "\" for output\n";
  }
  err_ << message::failure(inname_, f);
}

namespace {

// `text` right-aligned in `width` places.
std::string column(const std::string& text, std::size_t width) {
  // The comparison keeps the unsigned subtraction from wrapping. Text wider than its column is
  // printed whole and pushes the rest of the line to the right.
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

}  // namespace

std::string secondsof(std::uint64_t samples) {
  // Works in whole hundredths, with half the rate added to round to the nearest: 23153 samples
  // give (2315300 + 11025) / 22050 = 105, shown as "1.05". The ".0" below supplies the zero that a
  // single digit such as 5 lacks.
  const std::uint64_t hundredths = (samples * 100 + kSampleRate / 2) / kSampleRate;
  const std::string frac = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + (frac.size() < 2 ? ".0" : ".") + frac;
}

Listing::Listing(std::ostream& out, std::ostream& err, const std::string& inname)
    : ProgressLines(out, err, inname, false) {
  // The widths 6, 14, 12 and 10 must stay the same as in written, or the head no longer stands
  // over its columns.
  out_ << column("#", 6) + column("offset", 14) + column("samples", 12) + column("seconds", 10) +
              "  file\n";
}

void Listing::written(const Recording& r) {
  ++chunks_;
  // The total adds samples, not rounded seconds, so it can differ from the sum of the column: two
  // sounds of 100 samples show 0.00 each but 0.01 together.
  samples_ += r.samples;
  out_ << column(std::to_string(r.number), 6) + column(std::to_string(r.offset), 14) +
              column(std::to_string(r.samples), 12) + column(secondsof(r.samples), 10) + "  " +
              printable(r.file) + "\n";
}

// The total is printed for an incomplete run too, and then counts the sounds reported up to that
// point.
void Listing::ended(bool /*complete*/) {
  out_ << printable(inname_) + ": " + std::to_string(chunks_) +
              (chunks_ == 1 ? " chunk, " : " chunks, ") + secondsof(samples_) + " seconds\n";
}

void ConsoleBatch::refused(const Refusal& r) {
  if (r.kind == Refusal::Kind::outputforimage) {
    err_ << message::misuse("-o BASE does not go with a disc, an image or an archive (" + r.first +
                            "): its files are named after each resource file in it");
  } else {
    err_ << message::misuse(message::samenames(r.first, r.second));
  }
}

Observer& ConsoleBatch::starting(const std::string& inname, bool found) {
  // The observer returned for the previous run ends here, so a caller must not use that reference
  // after asking for the next one.
  lines_.reset();
  if (!listing_) {
    lines_ = std::make_unique<ProgressLines>(out_, err_, inname, false);
  } else {
    // The name has to go out before the Listing is made, because its constructor prints the head.
    if (found) out_ << inname << "\n";
    lines_ = std::make_unique<Listing>(out_, err_, inname);
  }
  return *lines_;
}

void ConsoleBatch::cannotread(const std::string& inname, const std::string& reason) {
  err_ << message::cannotread(inname, reason);
}

void ConsoleBatch::cannotmakefolder(const std::string& folder, const std::string& reason,
                                    bool chosen) {
  err_ << (chosen ? message::cannotmakefolder(folder, reason)
                  : message::cannotmakenewfolder(folder, reason));
}

void ConsoleBatch::movedaside(const std::string& inname, const std::string& first,
                              const std::string& folder, bool later) {
  err_ << message::movedaside(inname, first, folder, later);
}

void ConsoleBatch::searchfailed(const std::string& inname, const std::string& reason) {
  err_ << message::cannotsearch(inname, reason);
}

void ConsoleBatch::noted(const std::string& inname, const std::string& what) {
  err_ << message::noted(inname, what);
}

void ConsoleBatch::damaged(const std::string& inname, const std::string& reason) {
  err_ << message::damaged(inname, reason);
}

void ConsoleBatch::zeroed(const std::string& inname, std::uint64_t from, std::uint64_t to,
                          const std::string& why, const std::vector<std::string>& touched,
                          bool known, bool lost) {
  err_ << message::zeroed(inname, from, to, why, touched, known, lost);
}

void ConsoleBatch::nothingfound(const std::string& file, const Searched& seen) {
  // The first message is given in every case; the other two add to it only where the search has
  // images or a later session to report.
  err_ << message::noresources(file, seen.otherres, seen.moreres);
  if (!seen.images.empty()) err_ << message::unsearched(file, seen.images);
  if (seen.latesession > 0) err_ << message::latesession(file, seen.latesession);
}

void ConsoleBatch::noimage(const std::string& inname) { err_ << message::noimage(inname); }

}  // namespace kv1sndx
