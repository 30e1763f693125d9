// The page's side of the extraction: the resource file read in slices by
// the Web Worker, and each recording, warning and failure handed to the
// page as a value as soon as the run reports it, the recording with its
// WAV file.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KV1SNDX.h"
#include "events.h"
#include "streams.h"

namespace {

// clang-format off
// Reads up to `n` bytes of the file from `offset` into `p`; -1 when the
// browser cannot read it (then Module.readerror holds why). Where the page
// has not sent those bytes yet, the run pauses until they come.
EM_JS(int, readslice, (double offset, std::uint8_t* p, int n), {
  // Called again once they came (Asyncify rewinding), it only returns what
  // was read then.
  if (Asyncify.state === Asyncify.State.Normal) {
    const got = Module.readslice(offset, p, n);
    if (got !== null) return got;
  }
  return Asyncify.handleAsync(async () => {
    await Module.arrival(offset);
    return Module.readslice(offset, p, n);
  });
});
EM_JS(int, readerrorlength, (), { return lengthBytesUTF8(Module.readerror); });
EM_JS(void, readerrortext, (char* p, int n), { stringToUTF8(Module.readerror, p, n + 1); });
// An event of the run, as JSON; a recording comes with its WAV file.
EM_JS(void, tellpage, (const char* json, const std::uint8_t* p, int n), {
  Module.report(JSON.parse(UTF8ToString(json)), p ? HEAPU8.slice(p, p + n) : null);
});
// clang-format on

class SliceSource : public kv1sndx::ByteSource {
 public:
  std::size_t read(std::uint8_t* p, std::size_t n) override {
    const int got = readslice(static_cast<double>(pos_), p, static_cast<int>(n));
    if (got < 0) {
      std::string why(static_cast<std::size_t>(readerrorlength()), '\0');
      readerrortext(why.data(), static_cast<int>(why.size()));
      throw kv1sndx::ReadError(why);
    }
    pos_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

 private:
  std::uint64_t pos_ = 0;
};

// Output files held until they are complete, then kept for the page until
// the run reports them.
class PageStorage : public kv1sndx::Storage {
 public:
  std::unique_ptr<kv1sndx::ByteSource> openin(const std::string& /*name*/) override {
    return std::make_unique<SliceSource>();
  }
  std::unique_ptr<kv1sndx::ByteSource> openstdin() override { return openin("-"); }
  std::unique_ptr<kv1sndx::ByteSink> openout(const std::string& /*name*/) override {
    return std::make_unique<Sink>(done_);
  }
  // The bytes of the file completed last.
  std::vector<std::uint8_t> take() { return std::move(done_); }

 private:
  class Sink : public kv1sndx::ByteSink {
   public:
    explicit Sink(std::vector<std::uint8_t>& done) : done_(done) {}
    void write(const std::uint8_t* p, std::size_t n) override {
      bytes_.insert(bytes_.end(), p, p + n);
    }
    void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
      std::copy(p, p + n, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    void finish() override { done_ = std::move(bytes_); }
    kv1sndx::Discarded discard() noexcept override {
      bytes_ = {};
      return {};
    }

   private:
    std::vector<std::uint8_t>& done_;
    std::vector<std::uint8_t> bytes_;
  };

  std::vector<std::uint8_t> done_;
};

// A JSON object built a field at a time.
class Json {
 public:
  Json& num(const char* key, double v) { return field(key, std::to_string(v)); }
  Json& flag(const char* key, bool v) { return field(key, v ? "true" : "false"); }
  Json& str(const char* key, const std::string& v) {
    std::string q = "\"";
    for (const char c : v) {
      const auto b = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        q += '\\';
        q += c;
      } else if (b < 0x20) {
        constexpr const char* kHex = "0123456789abcdef";
        q += {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
      } else {
        q += c;  // UTF-8 as it is
      }
    }
    return field(key, q + "\"");
  }
  std::string text() const { return "{" + body_ + "}"; }

 private:
  Json& field(const char* key, const std::string& value) {
    if (!body_.empty()) body_ += ',';
    body_ += "\"" + std::string(key) + "\":" + value;
    return *this;
  }
  std::string body_;
};

const char* resultname(kv1sndx::HeadRead::Result r) {
  switch (r) {
    case kv1sndx::HeadRead::Result::cutheader:
      return "cutheader";
    case kv1sndx::HeadRead::Result::impossible:
      return "impossible";
    case kv1sndx::HeadRead::Result::cutbefore:
      return "cutbefore";
    case kv1sndx::HeadRead::Result::ok:
    case kv1sndx::HeadRead::Result::kinds:
      break;
  }
  return "";
}

// What the page is told: the run's events as values.
class PageObserver : public kv1sndx::Observer {
 public:
  explicit PageObserver(PageStorage& storage) : storage_(storage) {}

  void written(const kv1sndx::Recording& r) override {
    const std::vector<std::uint8_t> wav = storage_.take();
    const std::string json = Json()
                                 .str("kind", "recording")
                                 .num("number", static_cast<double>(r.number))
                                 .num("offset", static_cast<double>(r.offset))
                                 .num("samples", static_cast<double>(r.samples))
                                 .num("declared", r.declared)
                                 .str("name", r.file)
                                 .text();
    tellpage(json.c_str(), wav.data(), static_cast<int>(wav.size()));
  }

  void warned(const kv1sndx::Warning& w) override {
    using Kind = kv1sndx::Warning::Kind;
    Json j;
    j.str("kind", w.kind == Kind::passedby     ? "passedby"
                  : w.kind == Kind::cutsamples ? "cutsamples"
                                               : "notshown");
    j.num("byte", static_cast<double>(w.byte)).str("reason", resultname(w.why.result));
    const char* problem = w.why.problem == kv1sndx::HeadProblem::datalength   ? "datalength"
                          : w.why.problem == kv1sndx::HeadProblem::dataoffset ? "dataoffset"
                                                                              : "";
    j.str("problem", problem)
        .num("datalength", w.why.head.datalength)
        .num("dataoffset", w.why.head.dataoffset)
        .str("file", w.file)
        .num("have", static_cast<double>(w.kind == Kind::cutsamples ? w.have : w.why.have))
        .num("need", static_cast<double>(w.kind == Kind::cutsamples ? w.need : w.why.need))
        .flag("lastshown", w.lastshown)
        .num("count", static_cast<double>(w.count));
    tellpage(j.text().c_str(), nullptr, 0);
  }

  void failed(const kv1sndx::Failure& f) override {
    using Kind = kv1sndx::Failure::Kind;
    const char* kind = f.kind == Kind::cannotwrite  ? "cannotwrite"
                       : f.kind == Kind::readerror  ? "readerror"
                       : f.kind == Kind::writeerror ? "writeerror"
                                                    : "clash";
    const std::string json = Json()
                                 .str("kind", kind)
                                 .str("file", f.file)
                                 .str("reason", f.reason)
                                 .num("byte", static_cast<double>(f.byte))
                                 .flag("removed", f.discarded.created)
                                 .text();
    tellpage(json.c_str(), nullptr, 0);
  }

 private:
  PageStorage& storage_;
};

}  // namespace

extern "C" {

// Scans the file the worker reads from, named `name`, and reports every
// event to Module.report as it comes: returns 1 when the file was read to
// its end.
EMSCRIPTEN_KEEPALIVE int scan(const char* name) {
  PageStorage page;
  SliceSource in;
  PageObserver seen(page);
  const std::string base = kv1sndx::basefor(name);
  return kv1sndx::Run(in, base, page, seen).all() ? 1 : 0;
}
}
