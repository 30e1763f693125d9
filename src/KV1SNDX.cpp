#include "KV1SNDX.h"

#include <istream>
#include <memory>
#include <ostream>

#include "cli.h"
#include "messages.h"
#include "moviereader.h"
#include "wavfile.h"

namespace kv1sndx {

namespace {

constexpr const char* kBanner =
    "KV1 log extractor v1.1\n\n"
    "The input file must be \"XXXalog.res\" or \"XXXbark.res\", where\n"
    "\"XXX\" is either \"cit\", \"ger\", or \"frn\" depending on which\n"
    "language you want. These files are found on your Korvane 1 CD\n"
    "in the folder \"CDROM\\DATA\"\n\n";
constexpr const char* kAskInput = "Enter input file name: ";
constexpr const char* kAskBase =
    "\nEnter output file base name (e.g. if  you enter \"sound\", the program\n"
    "will output files \"sound1.wav\", \"sound2.wav\", etc.): ";

// `text` right-aligned in `width` places: a listing's columns stay aligned
// and hold no tab, for a reader and for awk and cut alike.
std::string column(const std::string& text, std::size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// `samples` at 22050 a second, in seconds with two decimals.
std::string seconds(std::uint64_t samples) {
  const std::uint64_t hundredths = (samples * 100 + kSampleRate / 2) / kSampleRate;
  const std::string frac = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + (frac.size() < 2 ? ".0" : ".") + frac;
}

std::string listhead() {
  return column("#", 6) + column("offset", 14) + column("samples", 12) + column("seconds", 10) +
         "  file\n";
}

std::string listline(std::uint64_t number, std::uint64_t offset, std::uint64_t samples,
                     const std::string& file) {
  return column(std::to_string(number), 6) + column(std::to_string(offset), 14) +
         column(std::to_string(samples), 12) + column(seconds(samples), 10) + "  " + file + "\n";
}

std::string listtotal(const std::string& inname, std::uint64_t chunks, std::uint64_t samples) {
  return inname + ": " + std::to_string(chunks) + (chunks == 1 ? " chunk, " : " chunks, ") +
         seconds(samples) + " seconds\n";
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

// Chunks not extracted, counted by reason. Past a hundred of one reason only
// the count is shown, at the end, so that a hostile input cannot bury the
// user in warnings.
class PassedBy {
 public:
  PassedBy(std::ostream& err, const std::string& inname) : err_(err), inname_(inname) {}

  void note(std::uint64_t byte, const HeadRead& r) {
    const std::uint64_t n = ++count_[static_cast<std::size_t>(r.result)];
    if (n > message::kShownPerReason) return;
    std::string said = message::notextracted(inname_, byte, r);
    if (n == message::kShownPerReason) said += message::nomoreshown(inname_);
    err_ << said;
  }

  void summary() const {
    for (std::size_t i = 0; i < kReasons; ++i) {
      if (count_[i] > message::kShownPerReason) {
        err_ << message::notshown(inname_, static_cast<HeadRead::Result>(i),
                                  count_[i] - message::kShownPerReason);
      }
    }
  }

 private:
  static constexpr std::size_t kReasons = 4;  // every HeadRead::Result
  std::ostream& err_;
  const std::string& inname_;
  std::uint64_t count_[kReasons] = {};
};

// What a listing counts.
struct Listed {
  std::uint64_t chunks = 0;
  std::uint64_t samples = 0;
};

// Extracts, or with `listed` lists, every chunk the reader finds.
bool extractall(MovieReader& reader, const std::string& inname, const std::string& base,
                Storage& storage, std::ostream& out, std::ostream& err, PassedBy& passed,
                Listed* listed) {
  std::uint64_t numfiles = 1;
  std::string filenout;
  std::unique_ptr<ByteSink> outf;
  try {
    while (reader.scanmovie()) {
      const std::uint64_t start = reader.offset();
      const HeadRead mh = readmovhead(reader);
      if (mh.result != HeadRead::Result::ok) {
        passed.note(start, mh);
        reader.advance(sizeof kMovSignature);  // a real chunk may start inside this one
        continue;
      }

      const std::uint32_t movsize = mh.head.movsize();
      filenout = base + std::to_string(numfiles++) + ".wav";
      try {
        outf = storage.openout(filenout);
      } catch (const IoError& e) {
        out << "Couldn't open file \"" << filenout << "\" for output\n";
        err << message::cannotwrite(filenout, e.what());
        return false;
      }
      if (listed == nullptr) {
        out << ("File: " + filenout + "   \tSize: " + std::to_string(movsize / 1024) + " KB\n");
      }
      // A sound whose samples are all read already goes out with its header
      // in one write. A longer one claims no samples until they are all
      // written, so that a run killed in between (by a signal no handler can
      // catch) leaves no file that claims more than it holds.
      const bool onewrite = reader.inbuffer() >= movsize;
      writehead(*outf, onewrite ? movsize : 0);
      const std::uint64_t copied = reader.copyto(*outf, movsize);
      if (!onewrite || copied < movsize) patchsizes(*outf, static_cast<std::uint32_t>(copied));
      if (copied < movsize) err << message::cutsamples(inname, start, filenout, copied, movsize);
      outf->finish();
      outf.reset();
      if (listed != nullptr) {
        out << listline(++listed->chunks, start, copied, filenout);
        listed->samples += copied;
      }
    }
  } catch (const ReadError& e) {
    if (outf) {
      err << message::readerror(inname, reader.readsofar(), e.what(), filenout, outf->discard());
    } else {
      err << message::readerror(inname, reader.readsofar(), e.what());
    }
    return false;
  } catch (const WriteError& e) {
    err << message::writeerror(filenout, e.what(), outf->discard());
    return false;
  }
  return true;
}

// Says why an answer cannot name a file, if it cannot.
bool badanswer(const std::string& word, message::Prompt p, std::ostream& err) {
  if (word.empty()) {
    err << message::noanswer(p);  // the input ended before it
    return true;
  }
  if (word.find('\0') != std::string::npos) {
    err << message::nulanswer(p);
    return true;
  }
  return false;
}

// The exit status of a run that read its input to the end or not, once
// standard output has taken everything.
int ended(bool complete, std::ostream& out, std::ostream& err) {
  out.flush();
  if (!out) {
    err << message::stdoutfailed();
    return kFailure;
  }
  return complete ? kSuccess : kFailure;
}

}  // namespace

bool extract(ByteSource& in, const std::string& inname, const std::string& base, Storage& storage,
             std::ostream& out, std::ostream& err) {
  MovieReader reader(in);
  PassedBy passed(err, inname);
  const bool complete = extractall(reader, inname, base, storage, out, err, passed, nullptr);
  passed.summary();
  return complete;
}

bool list(ByteSource& in, const std::string& inname, const std::string& base, std::ostream& out,
          std::ostream& err, Storage* keep) {
  MovieReader reader(in);
  PassedBy passed(err, inname);
  NullStorage nowhere;
  Listed listed;
  out << listhead();
  const bool complete = extractall(reader, inname, base, keep != nullptr ? *keep : nowhere, out,
                                   err, passed, &listed);
  passed.summary();
  out << listtotal(inname, listed.chunks, listed.samples);
  return complete;
}

int run(std::istream& in, std::ostream& out, std::ostream& err, Storage& storage) {
  out << kBanner << kAskInput;
  std::string filenin;
  in >> filenin;
  out << kAskBase;
  std::string filenoutbase;
  in >> filenoutbase;
  out << "\n\n";
  // Nothing is written under a name the user did not give: an empty base
  // would scatter "1.wav", "2.wav", ... over the current folder.
  if (badanswer(filenin, message::Prompt::input, err) ||
      badanswer(filenoutbase, message::Prompt::base, err)) {
    return kFailure;
  }

  std::unique_ptr<ByteSource> inf;
  try {
    inf = storage.openin(filenin);
  } catch (const IoError& e) {
    err << message::cannotread(filenin, e.what());
    return kFailure;
  }
  return ended(extract(*inf, filenin, filenoutbase, storage, out, err), out, err);
}

int runtool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Storage& storage) {
  const Settings s = parseargs(args);
  switch (s.job) {
    case Settings::Job::dialogue:
      return run(in, out, err, storage);
    case Settings::Job::help:
      out << usage();
      return ended(true, out, err);
    case Settings::Job::version:
      out << "kv1sndx " KV1SNDX_VERSION "\n";
      return ended(true, out, err);
    case Settings::Job::misuse:
      err << message::misuse(s.problem);
      return kMisuse;
    case Settings::Job::extract:
    case Settings::Job::list:
      break;
  }
  bool complete = true;
  for (const std::string& file : s.files) {
    const bool fromstdin = file == "-";
    const std::string inname = fromstdin ? "standard input" : file;
    std::unique_ptr<ByteSource> inf;
    try {
      inf = fromstdin ? storage.openstdin() : storage.openin(file);
    } catch (const IoError& e) {
      err << message::cannotread(inname, e.what());
      complete = false;
      continue;
    }
    const std::string base = s.hasoutput ? s.output : basefor(file);
    complete = (s.job == Settings::Job::list ? list(*inf, inname, base, out, err)
                                             : extract(*inf, inname, base, storage, out, err)) &&
               complete;
  }
  return ended(complete, out, err);
}

}  // namespace kv1sndx
