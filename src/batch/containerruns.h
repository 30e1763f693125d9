// The runs of the resource files a search finds in one image, archive or
// folder: each extracted or listed as a FILE of its own would be, in the
// folder of its FILE, a second of one name aside.
#ifndef KV1SNDX_CONTAINERRUNS_H
#define KV1SNDX_CONTAINERRUNS_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "clashes.h"
#include "events.h"
#include "resourcefinder.h"
#include "storage.h"

namespace kv1sndx {

// Extracts or lists each resource file a search finds, as a FILE of its own
// would be, its sounds in `folder`, made when the first is found.
class Batch::ContainerRuns : public FoundResources {
 public:
  // `chosen` says that the user named `folder` (-d).
  ContainerRuns(Storage& storage, BatchObserver& seen, std::string file, std::string folder,
                bool chosen, bool listing, Clashes& earlier)
      : storage_(storage),
        seen_(seen),
        file_(std::move(file)),
        folder_(std::move(folder)),
        chosen_(chosen),
        listing_(listing),
        earlier_(earlier) {}

  bool complete = true;

  void found(const std::string& inname, const std::string& leaf, ByteSource& data) override;

  void gamecopy(const std::string& inname, const std::string& leaf) override {
    gamecopies_.emplace(leaf, inname);
  }

  void noted(const std::string& inname, const std::string& what) override {
    seen_.noted(inname, what);
  }

  void damaged(const std::string& inname, const std::string& reason) override {
    seen_.damaged(inname, reason);
    complete = false;
  }

  void damagedbytes(const std::string& inname, std::uint64_t from, std::uint64_t to,
                    const std::string& why) override;

  void failed(const std::string& inname, const std::string& reason) override {
    seen_.searchfailed(inname, reason);
    complete = false;
  }

 private:
  Storage& storage_;
  BatchObserver& seen_;
  std::string file_;
  std::string folder_;
  bool chosen_;
  bool listing_;
  Clashes& earlier_;
  bool made_ = false;
  bool unmade_ = false;  // the folder could not be made, which was said
  // Each resource file's name, and where it was found first.
  std::map<std::string, std::string> firsts_;
  // The game's own copy of a name, where another of it comes first.
  std::map<std::string, std::string> gamecopies_;

  // Where each sound written lies in its resource file, for a damaged
  // sector found after it: as many as kMaxSpans.
  struct Span {
    std::string inname;
    std::uint64_t from = 0;
    std::uint64_t to = 0;  // its last sample
    std::string file;
  };
  static constexpr std::size_t kMaxSpans = 100000;
  std::vector<Span> spans_;

  // The events of a run, passed on, and the spans of its sounds.
  class SpanRecorder : public Observer {
   public:
    SpanRecorder(Observer& to, const std::string& inname, std::vector<Span>& spans)
        : to_(to), inname_(inname), spans_(spans) {}
    void opened(const Recording& r) override { to_.opened(r); }
    void written(const Recording& r) override {
      if (spans_.size() <= kMaxSpans) {  // one more than that: too many to tell
        spans_.push_back({inname_, r.samplesat,
                          r.samplesat + std::max<std::uint64_t>(r.samples, 1) - 1, r.file});
      }
      to_.written(r);
    }
    void warned(const Warning& w) override { to_.warned(w); }
    void failed(const Failure& f) override { to_.failed(f); }
    void ended(bool complete) override { to_.ended(complete); }

   private:
    Observer& to_;
    const std::string& inname_;
    std::vector<Span>& spans_;
  };
};

}  // namespace kv1sndx

#endif
