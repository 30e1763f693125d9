#include "KV1SNDX.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <utility>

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

// A name as a line shows it: as it is, or, where it holds a control
// character (a tab would split a column, a line end make a line of its
// own, an escape byte speak to the terminal), quoted as a shell reads it
// back: $'a\tb.res'.
std::string shown(const std::string& name) {
  const auto control = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  };
  if (std::none_of(name.begin(), name.end(), control)) return name;
  std::string q = "$'";
  for (const char c : name) {
    switch (c) {
      case '\t':
        q += "\\t";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\r':
        q += "\\r";
        break;
      case '\\':
        q += "\\\\";
        break;
      case '\'':
        q += "\\'";
        break;
      default:
        if (control(c)) {
          constexpr const char* kHex = "0123456789abcdef";
          const auto b = static_cast<unsigned char>(c);
          q += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        } else {
          q += c;
        }
    }
  }
  return q + "'";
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
         column(std::to_string(samples), 12) + column(seconds(samples), 10) + "  " + shown(file) +
         "\n";
}

std::string listtotal(const std::string& inname, std::uint64_t chunks, std::uint64_t samples) {
  return shown(inname) + ": " + std::to_string(chunks) + (chunks == 1 ? " chunk, " : " chunks, ") +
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

// The FILEs of one command line extracted before the current one, each
// with the numbers its sounds took: no later FILE may write over them.
class EarlierFiles {
 public:
  struct File {
    std::string key;  // Storage::outputkey() of its base
    std::string inname;
    std::uint64_t count = 0;  // it wrote sounds 1 to count
  };

  void add(File f) { files_.push_back(std::move(f)); }

  // The FILE whose key is `key`, or nullptr.
  const File* samekey(const std::string& key) const {
    for (const File& f : files_) {
      if (f.key == key) return &f;
    }
    return nullptr;
  }

  // Those whose sounds' names can meet the names of a FILE with `key`: one
  // key is the other and more digits ("x" and "x1": x11.wav).
  std::vector<const File*> near(const std::string& key) const {
    std::vector<const File*> found;
    for (const File& f : files_) {
      const std::string& shorter = f.key.size() < key.size() ? f.key : key;
      const std::string& longer = f.key.size() < key.size() ? key : f.key;
      if (longer.compare(0, shorter.size(), shorter) == 0 &&
          std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(shorter.size()), longer.end(),
                      [](char c) { return c >= '0' && c <= '9'; })) {
        found.push_back(&f);
      }
    }
    return found;
  }

  // Which of `near` wrote the file whose key is `namekey`, and its number.
  static const File* owner(const std::vector<const File*>& near, const std::string& namekey,
                           std::uint64_t& number) {
    constexpr std::size_t kWavLen = 4;  // ".wav"
    for (const File* f : near) {
      if (namekey.size() <= f->key.size() + kWavLen ||
          namekey.compare(0, f->key.size(), f->key) != 0 ||
          namekey.compare(namekey.size() - kWavLen, kWavLen, ".wav") != 0) {
        continue;
      }
      const std::string digits =
          namekey.substr(f->key.size(), namekey.size() - kWavLen - f->key.size());
      const std::string most = std::to_string(f->count);
      if (digits[0] == '0' ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
        continue;
      }
      number = std::stoull(digits);
      return f;
    }
    return nullptr;
  }

 private:
  std::vector<File> files_;
};

// A sound whose file and its header fit in this many bytes goes out in one
// write at offset 0, which no signal can cut short (one page).
constexpr std::uint64_t kUncutWrite = 4096;

// One input's run: extracts, or with `listed` lists, every chunk the
// reader finds.
class Extraction {
 public:
  Extraction(MovieReader& reader, const std::string& inname, const std::string& base,
             Storage& storage, std::ostream& out, std::ostream& err)
      : reader_(reader),
        inname_(inname),
        base_(base),
        storage_(storage),
        out_(out),
        err_(err),
        passed_(err, inname) {}

  // The dialogue also says on standard output that an output failed.
  bool dialogue = true;
  Listed* listed = nullptr;
  // The sounds of earlier FILEs that this one must not write over, and
  // the key of this one's base.
  const EarlierFiles* earlier = nullptr;
  std::string key;

  // Returns true when the input was read to its end.
  bool all() {
    const bool complete = each();
    passed_.summary();
    return complete;
  }
  // The numbers of the sounds written, 1 to this.
  std::uint64_t written() const { return written_; }

 private:
  bool each();

  MovieReader& reader_;
  const std::string& inname_;
  const std::string& base_;
  Storage& storage_;
  std::ostream& out_;
  std::ostream& err_;
  PassedBy passed_;
  std::uint64_t written_ = 0;
};

bool Extraction::each() {
  std::vector<const EarlierFiles::File*> near;
  if (earlier != nullptr) near = earlier->near(key);
  std::uint64_t numfiles = 1;
  std::string filenout;
  std::unique_ptr<ByteSink> outf;
  try {
    while (reader_.scanmovie()) {
      const std::uint64_t start = reader_.offset();
      const HeadRead mh = readmovhead(reader_);
      if (mh.result != HeadRead::Result::ok) {
        passed_.note(start, mh);
        reader_.advance(sizeof kMovSignature);  // a real chunk may start inside this one
        continue;
      }

      const std::uint32_t movsize = mh.head.movsize();
      const std::uint64_t number = numfiles++;
      filenout = base_ + std::to_string(number) + ".wav";
      if (!near.empty()) {
        std::uint64_t theirs = 0;
        const std::string namekey = key + std::to_string(number) + ".wav";
        if (const EarlierFiles::File* f = EarlierFiles::owner(near, namekey, theirs)) {
          err_ << message::clash(inname_, number, filenout, theirs, f->inname);
          return false;
        }
      }
      try {
        outf = storage_.openout(filenout);
      } catch (const IoError& e) {
        if (dialogue) out_ << "Couldn't open file \"" << filenout << "\" for output\n";
        err_ << message::cannotwrite(e.failed().empty() ? filenout : e.failed(), e.what());
        return false;
      }
      written_ = number;
      if (listed == nullptr) {
        out_ << ("File: " + shown(filenout) + "   \tSize: " + std::to_string(movsize / 1024) +
                 " KB\n");
      }
      // A short sound whose samples are all read already goes out with its
      // header in one write that nothing can cut. Any other claims no
      // samples until they are all written, so that a run killed in
      // between (by a signal no handler can catch) leaves no file that
      // claims more than it holds.
      const bool onewrite =
          reader_.inbuffer() >= movsize && kWavHeadSize + std::uint64_t{movsize} <= kUncutWrite;
      writehead(*outf, onewrite ? movsize : 0);
      const std::uint64_t copied = reader_.copyto(*outf, movsize);
      if (!onewrite || copied < movsize) patchsizes(*outf, static_cast<std::uint32_t>(copied));
      if (copied < movsize) err_ << message::cutsamples(inname_, start, filenout, copied, movsize);
      outf->finish();
      outf.reset();
      if (listed != nullptr) {
        out_ << listline(++listed->chunks, start, copied, filenout);
        listed->samples += copied;
      }
    }
  } catch (const ReadError& e) {
    if (outf) {
      err_ << message::readerror(inname_, reader_.readsofar(), e.what(), filenout, outf->discard());
    } else {
      err_ << message::readerror(inname_, reader_.readsofar(), e.what());
    }
    return false;
  } catch (const WriteError& e) {
    err_ << message::writeerror(filenout, e.what(), outf->discard());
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
  return Extraction(reader, inname, base, storage, out, err).all();
}

bool list(ByteSource& in, const std::string& inname, const std::string& base, std::ostream& out,
          std::ostream& err, Storage* keep) {
  MovieReader reader(in);
  NullStorage nowhere;
  Listed listed;
  out << listhead();
  Extraction x(reader, inname, base, keep != nullptr ? *keep : nowhere, out, err);
  x.listed = &listed;
  const bool complete = x.all();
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
  const bool listing = s.job == Settings::Job::list;
  std::vector<std::string> keys;
  if (!listing) {
    // FILEs whose sounds would take the same names are refused before any
    // is written.
    for (std::size_t i = 0; i < s.files.size(); ++i) {
      keys.push_back(storage.outputkey(s.hasoutput ? s.output : basefor(s.files[i])));
      for (std::size_t j = 0; j < i; ++j) {
        if (keys[j] == keys[i]) {
          err << message::misuse(message::samenames(s.files[j], s.files[i]));
          return kMisuse;
        }
      }
    }
    storage.inputs(s.files);
  }
  EarlierFiles earlier;
  bool complete = true;
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    const std::string& file = s.files[i];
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
    if (listing) {
      complete = list(*inf, inname, base, out, err) && complete;
      continue;
    }
    MovieReader reader(*inf);
    Extraction x(reader, inname, base, storage, out, err);
    x.dialogue = false;  // standard output carries the progress lines alone
    x.earlier = &earlier;
    x.key = keys[i];
    complete = x.all() && complete;
    earlier.add({keys[i], inname, x.written()});
  }
  return ended(complete, out, err);
}

}  // namespace kv1sndx
