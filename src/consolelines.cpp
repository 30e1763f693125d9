/*
 * Turns the events of a run into console text as they arrive. extract() and list() start the same
 * kind of run with different partners: a ProgressLines with the caller's storage, or a Listing
 * with files that discard every byte. A listing therefore goes through the same scan and numbering
 * as an extraction.
 */
#include "consolelines.h"

#include <memory>
#include <ostream>

#include "messages.h"
#include "wavfile.h"

namespace kv1sndx {

void ProgressLines::opened(const Recording& r) {
  out_ << ("File: " + shown(r.file) + "   \tSize: " + std::to_string(r.declared / 1024) + " KB\n");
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
  // Text wider than its column is kept whole; the test keeps the unsigned subtraction from
  // wrapping.
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// `samples` at 22050 a second, in seconds with two decimals.
std::string seconds(std::uint64_t samples) {
  // Half the rate is added to round to the nearest hundredth: 1000 samples give (100000 + 11025) /
  // 22050 = 5, shown as "0.05" once the lone digit gets its zero.
  const std::uint64_t hundredths = (samples * 100 + kSampleRate / 2) / kSampleRate;
  const std::string frac = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + (frac.size() < 2 ? ".0" : ".") + frac;
}

// Files that keep nothing: what a listing extracts into.
class NullStorage : public Storage {
 public:
  std::unique_ptr<ByteSource> openin(const std::string& /*name*/) override { return nullptr; }
  std::unique_ptr<ByteSource> openstdin() override { return nullptr; }
  std::unique_ptr<ByteSink> openout(const std::string& /*name*/) override {
    return std::make_unique<Sink>();
  }

 private:
  class Sink : public ByteSink {
   public:
    void write(const std::uint8_t* /*p*/, std::size_t /*n*/) override {}
    void patch(std::uint64_t /*offset*/, const std::uint8_t* /*p*/, std::size_t /*n*/) override {}
    void finish() override {}
    Discarded discard() noexcept override { return {}; }
  };
};

}  // namespace

Listing::Listing(std::ostream& out, std::ostream& err, const std::string& inname)
    : ProgressLines(out, err, inname, false) {
  // The widths 6, 14, 12 and 10 must stay those of written(), or the head no longer stands over
  // its columns.
  out_ << column("#", 6) + column("offset", 14) + column("samples", 12) + column("seconds", 10) +
              "  file\n";
}

void Listing::written(const Recording& r) {
  ++chunks_;
  // Counts the samples written, not those declared, so a sound cut short is listed at its real
  // length.
  samples_ += r.samples;
  out_ << column(std::to_string(r.number), 6) + column(std::to_string(r.offset), 14) +
              column(std::to_string(r.samples), 12) + column(seconds(r.samples), 10) + "  " +
              shown(r.file) + "\n";
}

void Listing::ended(bool /*complete*/) {
  // Printed after a failed run too, for the rows so far. The total is rounded once: two sounds of
  // 1000 samples show 0.05 each but 0.09 together.
  out_ << shown(inname_) + ": " + std::to_string(chunks_) +
              (chunks_ == 1 ? " chunk, " : " chunks, ") + seconds(samples_) + " seconds\n";
}

bool extract(ByteSource& in, const std::string& inname, const std::string& base, Storage& storage,
             std::ostream& out, std::ostream& err) {
  ProgressLines lines(out, err, inname, true);
  return Run(in, base, storage, lines).all();
}

bool list(ByteSource& in, const std::string& inname, const std::string& base, std::ostream& out,
          std::ostream& err) {
  NullStorage nowhere;
  Listing listing(out, err, inname);
  return Run(in, base, nowhere, listing).all();
}

}  // namespace kv1sndx
