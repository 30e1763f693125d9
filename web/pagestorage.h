// What the page's run reads and writes: the file (or the folder's files)
// the Web Worker reads in slices for it, and each recording's WAV file,
// passed through its waveform's peaks and its CRC-32 and, where the page
// keeps the files, held for the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crc32.h"
#include "peaks.h"
#include "storage.h"

namespace kv1sndx::web {

// The one table of the page's CRC-32.
const Crc32& crctable();

// What the page gives a run to read: one file of `length` bytes (0 where
// the page did not say), or the folder `root` whose files are `paths` in it,
// the page's file k being paths[k].
struct PageInput {
  std::uint64_t length = 0;
  bool folder = false;
  std::string root;
  std::vector<std::string> paths;
};

// Output files: each recording's samples pass through its waveform's peaks
// and, where the page keeps the WAV files (`keep`), into the file, held
// until it is complete and then kept for the page until the run reports it.
// Where the page does not keep them, it takes the samples from the file it
// read, by their place in it. A kept file is given its whole size when it
// opens, so it is never copied on the way; one the WebAssembly's memory
// cannot hold is dropped whole, and the run goes on with the next: the page
// says which.
class PageStorage : public Storage {
 public:
  PageStorage(bool keep, const PageInput& input) : keep_(keep), input_(input) {}

  std::unique_ptr<ByteSource> openin(const std::string& name) override;
  bool isfolder(const std::string& name) override;
  std::vector<std::string> filesunder(
      const std::string& name, const std::function<bool(const std::string&)>& wanted) override;
  std::unique_ptr<ByteSource> openstdin() override { return openin("-"); }
  std::unique_ptr<ByteSink> openout(const std::string& name) override;

  // The file of the folder opened last (0 where there is no folder).
  int opened() const { return opened_; }
  // The file opened last will hold a header and `samples` samples.
  void expect(std::uint64_t samples, std::size_t columns);
  bool keeps() const { return keep_; }
  // The bytes of the file completed last; empty when it was too large or
  // is not kept.
  std::vector<std::uint8_t> take() { return std::move(file_.done); }
  std::vector<std::uint8_t> peaks() { return file_.peaks.take(); }
  // The CRC-32 of the samples of the file completed last, as they passed.
  std::uint32_t samplescrc() const { return file_.crc; }
  bool toolarge() const { return file_.toolarge; }

 private:
  struct File {
    bool keep = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> done;
    bool toolarge = false;
    std::uint64_t written = 0;
    std::uint32_t crc = 0;
    Peaks peaks;

    void reserve(std::size_t n);
    void drop() {
      toolarge = true;
      bytes = {};
    }
  };
  class Sink;

  bool keep_;
  PageInput input_;
  int opened_ = 0;
  File file_;
};

}  // namespace kv1sndx::web
