// The page's side of the extraction: the resource file read in slices by
// the Web Worker, and each recording, warning and failure handed to the
// page as a value as soon as the run reports it, the recording with its
// WAV file.
#include <emscripten.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KV1SNDX.h"
#include "batch.h"
#include "content.h"
#include "crc32.h"
#include "events.h"
#include "pagestorage.h"
#include "peaks.h"
#include "sentences.h"
#include "storage.h"
#include "wavfile.h"

namespace {

namespace sentences = kv1sndx::sentences;
using kv1sndx::web::crctable;
using kv1sndx::web::PageInput;
using kv1sndx::web::PageStorage;

// clang-format off
// The path in the folder of its file `k`, which the page gives with it.
EM_JS(int, folderpathlength, (int k), { return lengthBytesUTF8(Module.folder[k]); });
EM_JS(void, folderpathtext, (int k, char* p, int n), { stringToUTF8(Module.folder[k], p, n + 1); });
// An event of the run other than a recording, as JSON.
EM_JS(void, tellpage, (const char* json), { Module.report(JSON.parse(UTF8ToString(json)), null, null); });
// A recording (number, offset, samples, declared and name, as the run
// reports them, and the CRC-32 of its WAV file) with its WAV file and its
// waveform's peaks, or, where the page takes its samples from the file,
// `from` and `to` there and its header. A large WAV file goes straight into
// a Blob of its own, a small one is copied out to go into one with others.
// A WAV file the browser has no memory left for is reported as too large
// instead, in the words of `toolarge` (as it is when `p` is null).
// `file` is the file of a folder it is taken from.
EM_JS(void, tellrecording, (double number, double offset, double samples, double declared,
                            const char* name, double crc, double from, double to, int file,
                            const std::uint8_t* p, double n, const std::uint8_t* q, int m,
                            const char* toolarge), {
  // Addresses above 2 GiB come as negative numbers.
  p >>>= 0;
  q >>>= 0;
  const event = { kind: "recording", number, offset, samples, declared, crc, name: UTF8ToString(name) };
  if (from >= 0) {
    event.from = from;
    event.to = to;
    event.file = file;
  }
  let wav = null;
  if (p) {
    try {
      wav = n >= 1 << 20 ? new Blob([HEAPU8.subarray(p, p + n)]) : HEAPU8.slice(p, p + n);
    } catch (e) {
      wav = null;
    }
  }
  if (!wav) {
    Module.report({ kind: "toolarge", said: [UTF8ToString(toolarge)] }, null, null);
    return;
  }
  Module.report(event, wav, HEAPU8.slice(q, q + m));
});
// clang-format on

// A JSON object built a field at a time.
class Json {
 public:
  Json& str(const char* key, const std::string& v) { return field(key, quoted(v)); }
  Json& strs(const char* key, const std::vector<std::string>& v) {
    std::string list;
    for (const std::string& one : v) list += (list.empty() ? "" : ",") + quoted(one);
    return field(key, "[" + list + "]");
  }
  std::string text() const { return "{" + body_ + "}"; }

 private:
  static std::string quoted(const std::string& v) {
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
    return q + "\"";
  }
  Json& field(const char* key, const std::string& value) {
    if (!body_.empty()) body_ += ',';
    body_ += "\"" + std::string(key) + "\":" + value;
    return *this;
  }
  std::string body_;
};

// What the page is told: the run's events as values.
class PageObserver : public kv1sndx::Observer {
 public:
  explicit PageObserver(PageStorage& storage) : storage_(storage) {}

  // The resource file the run reads, where it was found in an image or
  // archive, which its warnings and failures name; else "".
  void reading(const std::string& inname) { in_ = inname; }

  void opened(const kv1sndx::Recording& r) override { storage_.expect(r.declared, kColumns); }

  void written(const kv1sndx::Recording& r) override {
    const std::vector<std::uint8_t> p = storage_.peaks();
    // The WAV file's header as it ends up, then the samples as they passed:
    // what a zip holds of it, and what the page checks the file against
    // when it takes them from there.
    const kv1sndx::WavHeader head = kv1sndx::makeheader(static_cast<std::uint32_t>(r.samples));
    const std::uint32_t crc = kv1sndx::Crc32::joined(crctable().of(0, head.data(), head.size()),
                                                     storage_.samplescrc(), r.samples);
    const std::string toolarge = sentences::toolarge(r.number, r.offset, r.samples);
    const auto tell = [&](double from, double to, const std::uint8_t* wav, std::size_t n) {
      tellrecording(static_cast<double>(r.number), static_cast<double>(r.offset),
                    static_cast<double>(r.samples), r.declared, r.file.c_str(), crc, from, to,
                    storage_.opened(), wav, static_cast<double>(n), p.data(),
                    static_cast<int>(p.size()), toolarge.c_str());
    };
    if (!storage_.keeps()) {
      // The page puts this header before the samples it takes from the file.
      tell(static_cast<double>(r.samplesat), static_cast<double>(r.samplesat + r.samples),
           head.data(), head.size());
      return;
    }
    const std::vector<std::uint8_t> wav = storage_.take();
    tell(-1, -1, storage_.toolarge() ? nullptr : wav.data(), wav.size());
  }

  void warned(const kv1sndx::Warning& w) override {
    using Kind = kv1sndx::Warning::Kind;
    tellpage(Json()
                 .str("kind", w.kind == Kind::passedby     ? "passedby"
                              : w.kind == Kind::cutsamples ? "cutsamples"
                                                           : "notshown")
                 .strs("said", sentences::warning(in_, w))
                 .text()
                 .c_str());
  }

  void failed(const kv1sndx::Failure& f) override {
    using Kind = kv1sndx::Failure::Kind;
    const char* kind = f.kind == Kind::cannotwrite  ? "cannotwrite"
                       : f.kind == Kind::readerror  ? "readerror"
                       : f.kind == Kind::writeerror ? "writeerror"
                                                    : "clash";
    tellpage(Json().str("kind", kind).strs("said", {sentences::failure(in_, f)}).text().c_str());
  }

 private:
  static constexpr std::size_t kColumns = 1024;
  PageStorage& storage_;
  std::string in_;
};

// What the page is told of the batch of its one file: each resource file
// found in an image or archive before its recordings, and what the search
// says, as values.
class PageBatch : public kv1sndx::BatchObserver {
 public:
  explicit PageBatch(PageObserver& run) : run_(run) {}

  void refused(const kv1sndx::Refusal& r) override {
    tell("searchfailed", sentences::searchfailed(r.first, "refused"));
  }
  kv1sndx::Observer& starting(const std::string& inname, bool found) override {
    run_.reading(found ? inname : "");
    if (found) tellpage(Json().str("kind", "resource").str("name", inname).text().c_str());
    return run_;
  }
  void cannotread(const std::string& inname, const std::string& reason) override {
    tell("searchfailed", sentences::searchfailed(inname, reason));
  }
  void cannotmakefolder(const std::string& folder, const std::string& reason,
                        bool /*chosen*/) override {
    tell("searchfailed", sentences::searchfailed(folder, reason));
  }
  void movedaside(const std::string& inname, const std::string& first, const std::string& folder,
                  bool later) override {
    tell("movedaside", sentences::movedaside(inname, first, folder, later));
  }
  void searchfailed(const std::string& inname, const std::string& reason) override {
    tell("searchfailed", sentences::searchfailed(inname, reason));
  }
  void noted(const std::string& inname, const std::string& what) override {
    tell("noted", sentences::said(inname, what));
  }
  void damaged(const std::string& inname, const std::string& reason) override {
    tell("damaged", sentences::said(inname, reason));
  }
  void zeroed(const std::string& inname, std::uint64_t from, std::uint64_t to,
              const std::string& why, const std::vector<std::string>& touched, bool /*known*/,
              bool lost) override {
    tell("zeroed", sentences::zeroed(inname, from, to, why, touched, lost));
  }
  void nothingfound(const std::string& /*file*/, const kv1sndx::Searched& s) override {
    tell("noresources", sentences::noresources(s.otherres, s.moreres));
  }
  void noimage(const std::string& /*inname*/) override {}  // the page tells by content

 private:
  static void tell(const char* kind, const std::string& sentence) {
    tellpage(Json().str("kind", kind).strs("said", {sentence}).text().c_str());
  }
  PageObserver& run_;
};

// Scans the page's one file, `name`, of `kind`, as the tool's batch does:
// returns 1 when it was read to its end. The optimiser inlines it into
// its callers, which Asyncify's list (asyncify-only.json) names; were it
// kept apart, the list would have to name it too.
// What the page gave the scan under way to read (set by its caller: a
// parameter would keep the optimiser from inlining it in the build with
// nothing inlined, where the list names it not).
PageInput given;

int scanbatch(const char* name, kv1sndx::InputKind kind, bool keep) {
  PageStorage page(keep, given);
  PageObserver seen(page);
  PageBatch said(seen);
  kv1sndx::BatchSettings settings;
  settings.files = {name};
  settings.kinds = {kind};
  settings.folders = false;  // the page's downloads are named by their recordings alone
  return kv1sndx::Batch(std::move(settings), page, said).run() == kv1sndx::Batch::Outcome::complete
             ? 1
             : 0;
}

}  // namespace

extern "C" {

// The CRC-32 of what `before` is the CRC-32 of, and the `n` bytes at `p`
// after it: the zip file's checksum of a recording, a piece at a time.
EMSCRIPTEN_KEEPALIVE std::uint32_t crc32(std::uint32_t before, const std::uint8_t* p,
                                         std::size_t n) {
  return crctable().of(before, p, n);
}

// What a file whose first `n` bytes are at `head` holds, as the console
// tool tells it: 0 a resource file, 1 a disc image or archive, 2 a CUE
// sheet, 3 CloneCD's descriptor, 4 Alcohol's (the last three name an image
// beside them, which the page cannot open by name).
EMSCRIPTEN_KEEPALIVE int contentkind(const std::uint8_t* head, double n) {
  using Kind = kv1sndx::Content::Kind;
  switch (kv1sndx::contentof(head, static_cast<std::size_t>(n)).kind) {
    case Kind::other:
      return 0;
    case Kind::cuesheet:
      return 2;
    case Kind::clonecd:
      return 3;
    case Kind::alcohol:
      return 4;
    default:
      return 1;
  }
}

// Scans the file the worker reads from, named `name`, and reports every
// event to Module.report as it comes, each recording with its WAV file where
// the page keeps them (`keep`), else with its header and the place of its
// samples in the file: returns 1 when the file was read to its end.
EMSCRIPTEN_KEEPALIVE int scan(const char* name, int keep) {
  given = PageInput();
  return scanbatch(name, kv1sndx::InputKind::resource, keep != 0);
}

#ifdef KV1SNDX_ARCHIVES
// Scans the disc image or archive the worker reads from, named `name` and
// `length` bytes long, for the language resource files in it, and each of
// those as scan() does, after an event that names it; returns 1 when all
// was read to its end.
EMSCRIPTEN_KEEPALIVE int scanarchive(const char* name, double length) {
  // Names inside archives (a 7z's are UTF-16) as UTF-8, as the console
  // tool has them.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  given = PageInput();
  given.length = static_cast<std::uint64_t>(length);
  return scanbatch(name, kv1sndx::InputKind::container, true);
}

// Scans the folder `name`, whose `count` language resource files the page
// reads for the worker (Module.folder holds their paths in it), as the
// tool's batch scans a folder: each after an event that names it, its
// recordings taken from its file; returns 1 when all was read to its end.
EMSCRIPTEN_KEEPALIVE int scanfolder(const char* name, int count) {
  given = PageInput();
  given.folder = true;
  given.root = name;
  for (int k = 0; k < count; ++k) {
    std::string path(static_cast<std::size_t>(folderpathlength(k)), '\0');
    folderpathtext(k, path.data(), static_cast<int>(path.size()));
    given.paths.push_back(std::move(path));
  }
  return scanbatch(name, kv1sndx::InputKind::folder, false);
}
#endif
}
