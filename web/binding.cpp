// The page's side of the extraction: the resource file read in slices by
// the Web Worker, the WAV files handed to the page as each is complete, the
// listing and the warnings as the console tool gives them.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KV1SNDX.h"
#include "cli.h"
#include "streams.h"

namespace {

// clang-format off
// Reads up to `n` bytes of the file from `offset` into `p`; -1 when the
// browser cannot read it (then Module.readerror holds why).
EM_JS(int, readslice, (double offset, std::uint8_t* p, int n), {
  return Module.readslice(offset, p, n);
});
EM_JS(int, readerrorlength, (), { return lengthBytesUTF8(Module.readerror); });
EM_JS(void, readerrortext, (char* p, int n), { stringToUTF8(Module.readerror, p, n + 1); });
// A WAV file is complete.
EM_JS(void, keepfile, (const char* name, const std::uint8_t* p, int n), {
  Module.keepfile(UTF8ToString(name), HEAPU8.slice(p, p + n));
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

// Output files held only until they are complete, then handed to the page.
class PageStorage : public kv1sndx::Storage {
 public:
  std::unique_ptr<kv1sndx::ByteSource> openin(const std::string& /*name*/) override {
    return std::make_unique<SliceSource>();
  }
  std::unique_ptr<kv1sndx::ByteSource> openstdin() override { return openin("-"); }
  std::unique_ptr<kv1sndx::ByteSink> openout(const std::string& name) override {
    return std::make_unique<Sink>(name);
  }

 private:
  class Sink : public kv1sndx::ByteSink {
   public:
    explicit Sink(std::string name) : name_(std::move(name)) {}
    void write(const std::uint8_t* p, std::size_t n) override {
      bytes_.insert(bytes_.end(), p, p + n);
    }
    void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
      std::copy(p, p + n, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    void finish() override {
      keepfile(name_.c_str(), bytes_.data(), static_cast<int>(bytes_.size()));
      bytes_ = {};
    }
    kv1sndx::Discarded discard() noexcept override {
      bytes_ = {};
      return {};
    }

   private:
    std::string name_;
    std::vector<std::uint8_t> bytes_;
  };
};

std::string lastout;
std::string lasterr;

}  // namespace

extern "C" {

// Scans the file the worker reads from, named `name`: returns 1 when it was
// read to its end; the listing and the warnings are then in scanout() and
// scanerr(), and every WAV file went to Module.keepfile.
EMSCRIPTEN_KEEPALIVE int scan(const char* name) {
  PageStorage page;
  SliceSource in;
  std::ostringstream out;
  std::ostringstream err;
  const bool complete = kv1sndx::list(in, name, kv1sndx::basefor(name), out, err, &page);
  lastout = out.str();
  lasterr = err.str();
  return complete ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* scanout() { return lastout.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* scanerr() { return lasterr.c_str(); }
}
