// The clash rule, whole: no sound of a batch is written over another sound
// of the same batch. Two resource FILEs whose sounds take the same names
// are refused before anything is written (Batch::clash()); the resource
// files found in images, archives and folders are told apart as they are
// extracted, each run stopping at the first sound whose name an earlier
// one wrote. A name is compared by its output key, the form the output's
// file system gives it (Storage::outputkey(): case folded where the file
// system folds case); and "x" and "x1" are related bases, since x11.wav is
// a name of both.
#ifndef KV1SNDX_CLASHES_H
#define KV1SNDX_CLASHES_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KV1SNDX.h"

namespace kv1sndx {

// The inputs extracted before the current one, each with the numbers its
// sounds took.
class Clashes {
 public:
  struct File {
    std::string key;  // the output key of its base
    std::string inname;
    std::uint64_t count = 0;  // it wrote sounds 1 to count
  };

  // The names a run whose base has the output key `key` must not take:
  // those of the earlier runs whose sounds' names can meet its own.
  class Taken : public TakenNames {
   public:
    Taken(std::vector<const File*> related, std::string key)
        : related_(std::move(related)), key_(std::move(key)) {}
    bool taken(std::uint64_t number, std::string& earlier, std::uint64_t& theirs) const override;

   private:
    std::vector<const File*> related_;
    std::string key_;
  };

  // For the run whose base has the output key `key`, before it starts.
  Taken before(const std::string& key) const { return {related(key), key}; }
  // The run of `f.inname` wrote sounds 1 to `f.count`.
  void add(File f) {
    std::string key = f.key;
    files_.emplace(std::move(key), std::move(f));
  }

 private:
  // Those whose sounds' names can meet the names of one with `key`: one
  // key is the other and more digits ("x" and "x1": x11.wav). Found by key,
  // whatever the number of files.
  std::vector<const File*> related(const std::string& key) const;

  std::multimap<std::string, File> files_;  // by key
};

}  // namespace kv1sndx

#endif
