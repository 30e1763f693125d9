#include "pagestorage.h"

#include <emscripten.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "naming.h"
#include "wavfile.h"

// Out of the project's namespace: Asyncify's list (asyncify-only.json)
// names the source's functions as "(anonymous namespace)::SliceSource".
namespace {

// clang-format off
// Reads up to `n` bytes of the file `file` (0, or which of a folder's)
// from `offset` into `p`; -1 when the browser cannot read it (then
// Module.readerror holds why). Where the page has not sent those bytes yet,
// the run pauses until they come.
EM_JS(int, readslice, (int file, double offset, std::uint8_t* p, int n), {
  // Called again once they came (Asyncify rewinding), it only returns what
  // was read then.
  if (Asyncify.state === Asyncify.State.Normal) {
    const got = Module.readslice(file, offset, p, n);
    if (got !== null) return got;
  }
  return Asyncify.handleAsync(async () => {
    await Module.arrival(file, offset);
    return Module.readslice(file, offset, p, n);
  });
});
EM_JS(int, readerrorlength, (), { return lengthBytesUTF8(Module.readerror); });
EM_JS(void, readerrortext, (char* p, int n), { stringToUTF8(Module.readerror, p, n + 1); });
// clang-format on

// The file the page reads for the worker (`file` of a folder's), from its
// start; where the reader must look around in it (a 7z archive), from
// wherever it moves to. Its length is unknown (-1) where the page gave
// none (a resource file): a length of 0 would have the reader take one
// byte at a time.
class SliceSource : public kv1sndx::ByteSource {
 public:
  SliceSource(int file, std::uint64_t length) : file_(file), length_(length) {}
  std::int64_t length() override { return length_ > 0 ? static_cast<std::int64_t>(length_) : -1; }
  bool seek(std::uint64_t offset) override {
    pos_ = offset;
    return true;
  }
  std::size_t read(std::uint8_t* p, std::size_t n) override {
    const int got = readslice(file_, pos_, p, static_cast<int>(n));
    if (got < 0) {
      std::string why(static_cast<std::size_t>(readerrorlength()), '\0');
      readerrortext(why.data(), static_cast<int>(why.size()));
      throw kv1sndx::ReadError(why);
    }
    pos_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

 private:
  int file_;
  std::uint64_t length_;
  std::uint64_t pos_ = 0;
};

}  // namespace

namespace kv1sndx::web {

const Crc32& crctable() {
  static const Crc32 table;
  return table;
}

std::unique_ptr<ByteSource> PageStorage::openin(const std::string& name) {
  if (!input_.folder) return std::make_unique<SliceSource>(0, input_.length);
  for (std::size_t k = 0; k < input_.paths.size(); ++k) {
    if (infolder(input_.root, input_.paths[k]) == name) {
      opened_ = static_cast<int>(k);
      return std::make_unique<SliceSource>(opened_, 0);
    }
  }
  throw IoError("the page was given no such file");
}

bool PageStorage::isfolder(const std::string& name) { return input_.folder && name == input_.root; }

std::vector<std::string> PageStorage::filesunder(
    const std::string& name, const std::function<bool(const std::string&)>& wanted) {
  std::vector<std::string> paths;
  if (!isfolder(name)) return paths;
  for (const std::string& p : input_.paths) {
    if (wanted(p)) paths.push_back(p);
  }
  return paths;
}

void PageStorage::expect(std::uint64_t samples, std::size_t columns) {
  file_.peaks.start(samples, columns);
  if (keep_) file_.reserve(kWavHeadSize + static_cast<std::size_t>(samples));
}

void PageStorage::File::reserve(std::size_t n) {
  if (toolarge) return;
  try {
    bytes.reserve(n);
  } catch (const std::bad_alloc&) {
    drop();
  } catch (const std::length_error&) {
    drop();
  }
}

class PageStorage::Sink : public ByteSink {
 public:
  explicit Sink(File& file) : file_(file) {}
  void write(const std::uint8_t* p, std::size_t n) override {
    // The header comes first; the rest are samples.
    const std::uint64_t head =
        file_.written < kWavHeadSize ? std::min<std::uint64_t>(n, kWavHeadSize - file_.written) : 0;
    file_.peaks.add(p + head, n - static_cast<std::size_t>(head));
    file_.crc = crctable().of(file_.crc, p + head, n - static_cast<std::size_t>(head));
    file_.written += n;
    if (!file_.keep || file_.toolarge) return;
    file_.reserve(file_.bytes.size() + n);
    if (!file_.toolarge) file_.bytes.insert(file_.bytes.end(), p, p + n);
  }
  void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
    if (!file_.keep || file_.toolarge) return;
    std::copy(p, p + n, file_.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  void finish() override { file_.done = std::move(file_.bytes); }
  Discarded discard() noexcept override {
    file_.bytes = {};
    return {};
  }

 private:
  File& file_;
};

std::unique_ptr<ByteSink> PageStorage::openout(const std::string& /*name*/) {
  file_ = File();
  file_.keep = keep_;
  return std::make_unique<Sink>(file_);
}

}  // namespace kv1sndx::web
