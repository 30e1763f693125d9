#include "KV1SNDX.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "moviereader.h"
#include "wavfile.h"

namespace kv1sndx {

std::string outputname(const std::string& base, std::uint64_t number) {
  return base + std::to_string(number) + ".wav";
}

std::string shown(const std::string& name) {
  // A tab would split a column, a line end make a line of its own, an
  // escape byte speak to the terminal.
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

std::string basefor(const std::string& file) {
  // Windows takes both slashes; on Unix a backslash in a name is rare, and
  // taking it for one only keeps the base from ending inside a folder's name.
  const std::size_t slash = file.find_last_of("/\\");
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = file.rfind('.');
  // A name that starts with its only dot (".res") has no extension.
  if (dot == std::string::npos || dot <= name) return file;
  return file.substr(0, dot);
}

namespace {

bool alldigits(std::string::const_iterator from, std::string::const_iterator to) {
  return std::all_of(from, to, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<const EarlierFiles::File*> EarlierFiles::related(const std::string& key) const {
  std::vector<const File*> found;
  // `key` itself, and `key` less some of its last digits.
  std::size_t cut = key.size();
  for (;;) {
    const auto [from, to] = files_.equal_range(key.substr(0, cut));
    for (auto f = from; f != to; ++f) found.push_back(&f->second);
    if (cut == 0 || std::isdigit(static_cast<unsigned char>(key[cut - 1])) == 0) break;
    --cut;
  }
  // `key` and more digits: between key + "0" and key + ":", which follows '9'.
  for (auto f = files_.lower_bound(key + "0"); f != files_.end() && f->first < key + ":"; ++f) {
    if (alldigits(f->first.begin() + static_cast<std::ptrdiff_t>(key.size()), f->first.end())) {
      found.push_back(&f->second);
    }
  }
  return found;
}

const EarlierFiles::File* EarlierFiles::owner(const std::vector<const File*>& related,
                                              const std::string& namekey, std::uint64_t& number) {
  constexpr std::size_t kWavLen = 4;  // ".wav"
  for (const File* f : related) {
    if (namekey.size() <= f->key.size() + kWavLen ||
        namekey.compare(0, f->key.size(), f->key) != 0 ||
        namekey.compare(namekey.size() - kWavLen, kWavLen, ".wav") != 0) {
      continue;
    }
    const std::string digits =
        namekey.substr(f->key.size(), namekey.size() - kWavLen - f->key.size());
    const std::string most = std::to_string(f->count);
    if (digits[0] == '0' || !alldigits(digits.begin(), digits.end()) ||
        digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
      continue;
    }
    number = std::stoull(digits);
    return f;
  }
  return nullptr;
}

namespace {

// Chunks not extracted, counted by reason. Past a hundred of one reason only
// the count is told, at the end, so that a hostile input cannot bury the
// user in warnings.
class PassedBy {
 public:
  explicit PassedBy(Observer& seen) : seen_(seen) {}

  void note(std::uint64_t byte, const HeadRead& r) {
    const std::uint64_t n = ++count_[static_cast<std::size_t>(r.result)];
    if (n > kShownPerReason) return;
    Warning w;
    w.byte = byte;
    w.why = r;
    w.lastshown = n == kShownPerReason;
    seen_.warned(w);
  }

  void summary() const {
    for (std::size_t i = 0; i < kHeadResults; ++i) {
      if (count_[i] > kShownPerReason) {
        Warning w;
        w.kind = Warning::Kind::notshown;
        w.why.result = static_cast<HeadRead::Result>(i);
        w.count = count_[i] - kShownPerReason;
        seen_.warned(w);
      }
    }
  }

 private:
  Observer& seen_;
  std::uint64_t count_[kHeadResults] = {};
};

// A sound whose file and its header fit in this many bytes goes out in one
// write at offset 0, which no signal can cut short (one page).
constexpr std::uint64_t kUncutWrite = 4096;

// The failure of an open, read or write, with what became of the file.
Failure failure(Failure::Kind kind, std::string file, const std::string& reason) {
  Failure f;
  f.kind = kind;
  f.file = std::move(file);
  f.reason = reason;
  return f;
}

}  // namespace

bool Run::all() {
  PassedBy passed(seen_);
  MovieReader reader(in_);
  std::vector<const EarlierFiles::File*> related;
  if (earlier_ != nullptr) related = earlier_->related(key_);
  std::uint64_t numfiles = 1;
  Recording r;
  std::unique_ptr<ByteSink> outf;
  bool complete = true;
  try {
    while (reader.scanmovie()) {
      const std::uint64_t start = reader.offset();
      const HeadRead mh = readmovhead(reader);
      if (mh.result != HeadRead::Result::ok) {
        passed.note(start, mh);
        reader.advance(sizeof kMovSignature);  // a real chunk may start inside this one
        continue;
      }

      r = Recording();
      r.number = numfiles++;
      r.offset = start;
      r.declared = mh.head.movsize();
      r.file = outputname(base_, r.number);
      if (!related.empty()) {
        Failure f;
        if (const EarlierFiles::File* e =
                EarlierFiles::owner(related, outputname(key_, r.number), f.theirs)) {
          f.kind = Failure::Kind::clash;
          f.file = r.file;
          f.number = r.number;
          f.earlier = e->inname;
          seen_.failed(f);
          complete = false;
          break;
        }
      }
      try {
        outf = storage_.openout(r.file);
      } catch (const IoError& e) {
        Failure f = failure(Failure::Kind::cannotwrite, r.file, e.what());
        f.failed = e.failed();
        seen_.failed(f);
        complete = false;
        break;
      }
      written_ = r.number;
      seen_.opened(r);
      // A short sound whose samples are all read already goes out with its
      // header in one write that nothing can cut. Any other claims no
      // samples until they are all written, so that a run killed in
      // between (by a signal no handler can catch) leaves no file that
      // claims more than it holds.
      const bool onewrite = reader.inbuffer() >= r.declared &&
                            kWavHeadSize + std::uint64_t{r.declared} <= kUncutWrite;
      writehead(*outf, onewrite ? r.declared : 0);
      r.samplesat = reader.offset();
      r.samples = reader.copyto(*outf, r.declared);
      if (!onewrite || r.samples < r.declared) {
        patchsizes(*outf, static_cast<std::uint32_t>(r.samples));
      }
      if (r.samples < r.declared) {
        Warning w;
        w.kind = Warning::Kind::cutsamples;
        w.byte = start;
        w.file = r.file;
        w.have = r.samples;
        w.need = r.declared;
        seen_.warned(w);
      }
      outf->finish();
      outf.reset();
      seen_.written(r);
    }
  } catch (const ReadError& e) {
    Failure f = failure(Failure::Kind::readerror, outf ? r.file : "", e.what());
    f.byte = reader.readsofar();
    if (outf) f.discarded = outf->discard();
    seen_.failed(f);
    complete = false;
  } catch (const WriteError& e) {
    Failure f = failure(Failure::Kind::writeerror, r.file, e.what());
    f.discarded = outf->discard();
    seen_.failed(f);
    complete = false;
  }
  passed.summary();
  seen_.ended(complete);
  return complete;
}

}  // namespace kv1sndx
