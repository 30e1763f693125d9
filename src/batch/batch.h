// One batch of FILEs, extracted or listed as the command line or the page
// asks: what each FILE is, where its sounds go, the clash rule between
// them, the search inside images, archives and folders. The front end
// parses, words what it is told and hands the batch its settings.
#ifndef KV1SNDX_BATCH_H
#define KV1SNDX_BATCH_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clashes.h"
#include "events.h"
#include "resourcefinder.h"
#include "storage.h"

namespace kv1sndx {

struct BatchSettings {
  std::vector<std::string> files;  // "-" is standard input
  bool listing = false;            // list what extracting would write, writing nothing
  std::string output;              // the base name of the one FILE's sounds, where `hasoutput`
  bool hasoutput = false;
  std::string directory;  // the folder every sound goes into, where `hasdirectory`
  bool hasdirectory = false;
  bool readahead = true;
  // An image's or archive's sounds go into a folder named after it; else
  // they are named as its resource files are, with no folder made (the
  // page, whose downloads are named so).
  bool folders = true;
  // What each FILE is, where the front end knows it already (the page
  // reads the first bytes itself); else empty, and the batch looks.
  std::vector<InputKind> kinds;
};

// Why a batch is refused before anything is read or written.
struct Refusal {
  enum class Kind {
    outputforimage,  // -o names the sounds of `first`, which is no resource file
    samenames,       // the sounds of `first` and `second` would take the same names
  };
  Kind kind = Kind::samenames;
  std::string first;
  std::string second;
};

// Told of what a batch does besides the events of each run, in order.
class BatchObserver {
 public:
  BatchObserver() = default;
  BatchObserver(const BatchObserver&) = delete;
  BatchObserver& operator=(const BatchObserver&) = delete;
  BatchObserver(BatchObserver&&) = delete;
  BatchObserver& operator=(BatchObserver&&) = delete;
  virtual ~BatchObserver() = default;

  virtual void refused(const Refusal& r) = 0;
  // The FILE `file` is read next: what follows, up to the next, is of it.
  virtual void reading(const std::string& /*file*/) {}
  // The run of the resource file `inname` begins (`found` in an image,
  // archive or folder): what is to be told of its events, until the next
  // run begins.
  virtual Observer& starting(const std::string& inname, bool found) = 0;
  // The resource file `inname` cannot be opened, for `reason`.
  virtual void cannotread(const std::string& inname, const std::string& reason) = 0;
  // The folder for the sounds cannot be made; `chosen` where the user named it.
  virtual void cannotmakefolder(const std::string& folder, const std::string& reason,
                                bool chosen) = 0;
  // `inname` has the name of `first`, found before it in the same image or
  // archive (or, where `later`, the game's own copy, found after it): its
  // sounds go into `folder`.
  virtual void movedaside(const std::string& inname, const std::string& first,
                          const std::string& folder, bool later) = 0;
  // An image, archive or folder `inname` cannot be read (on), for `reason`.
  virtual void searchfailed(const std::string& inname, const std::string& reason) = 0;
  // Something of `inname` that ends nothing.
  virtual void noted(const std::string& inname, const std::string& what) = 0;
  // What was read of `inname` is not what was packed there, for `reason`.
  virtual void damaged(const std::string& inname, const std::string& reason) = 0;
  // Bytes `from` to `to` of the resource file `inname` were read as zeros,
  // for `why`; the sounds they fall in are `touched` (where `known`, else
  // some); `lost` where some of the bytes lie in no sound written, as the
  // header of a chunk that was then not found would.
  virtual void zeroed(const std::string& inname, std::uint64_t from, std::uint64_t to,
                      const std::string& why, const std::vector<std::string>& touched, bool known,
                      bool lost) = 0;
  // The image, archive or folder `file` holds no resource file; what the
  // search saw instead.
  virtual void nothingfound(const std::string& file, const Searched& seen) = 0;
  // The FILE `inname`, named as an image is, held no recording and is no image.
  virtual void noimage(const std::string& inname) = 0;
};

class Batch {
 public:
  enum class Outcome {
    complete,    // every FILE was read to its end
    incomplete,  // a run failed, which was told
    refused,     // nothing was read or written: see BatchObserver::refused
  };

  Batch(BatchSettings settings, Storage& storage, BatchObserver& seen)
      : s_(std::move(settings)), storage_(storage), seen_(seen) {}

  Outcome run();

 private:
  class ContainerRuns;

  InputKind lookat(std::size_t i);
  std::string basefile(const std::string& file) const;
  bool clash();
  std::string newfolder(const std::string& file, InputKind kind, const HeldInput* held);
  std::string streamfolder(const std::string& file, const std::string& label);
  bool resource(std::size_t i, std::unique_ptr<ByteSource> inf, Clashes& earlier);
  bool container(std::size_t i, Clashes& earlier);

  BatchSettings s_;
  Storage& storage_;
  BatchObserver& seen_;
  std::vector<InputKind> kinds_;
  std::vector<bool> looked_;
  std::vector<std::string> keys_;
  // The FILEs that cannot be read twice (pipes, standard input, devices),
  // each held once opened, from when it was looked at to when it is read.
  std::vector<bool> streams_;
  std::vector<std::unique_ptr<HeldInput>> held_;
};

}  // namespace kv1sndx

#endif
