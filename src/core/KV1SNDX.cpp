#include "KV1SNDX.h"

#include <memory>
#include <utility>

#include "moviereader.h"
#include "naming.h"
#include "wavfile.h"

namespace kv1sndx {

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

bool Run::readtoend() {
  PassedBy passed(seen_);
  MovieReader reader(in_);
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
      if (taken_ != nullptr) {
        Failure f;
        if (taken_->taken(r.number, f.earlier, f.theirs)) {
          f.kind = Failure::Kind::clash;
          f.file = r.file;
          f.number = r.number;
          seen_.failed(f);
          complete = false;
          break;
        }
      }
      try {
        outf = out_.openout(r.file);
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
