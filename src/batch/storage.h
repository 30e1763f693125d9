// Everything a batch of FILEs opens, makes and asks of the place they are
// in: the files it reads and searches, the outputs, their folders.
#ifndef KV1SNDX_STORAGE_H
#define KV1SNDX_STORAGE_H

#include <memory>
#include <string>
#include <vector>

#include "filetree.h"
#include "streams.h"

namespace kv1sndx {

class Storage : public FileTree, public OutputFiles {
 public:
  // Standard input, for resource data that comes through a pipe.
  virtual std::unique_ptr<ByteSource> openstdin() = 0;

  // The files a batch is to read, named before any is opened: no output
  // may be one of them.
  virtual void inputs(const std::vector<std::string>& /*names*/) {}
  // What tells the files named `base` + more apart from those of another
  // base: two bases with the same key give their sounds the same files,
  // and a name whose key is another's key and more ends in the same place.
  virtual std::string outputkey(const std::string& base) { return base; }
  // Whether the inputs opened from now on may be read ahead on a thread of
  // their own, where they can.
  virtual void readahead(bool /*on*/) {}
  // A source that reads `in` (which outlives it) ahead on a thread of its
  // own, or nullptr where there is none to be had or reading ahead is off.
  virtual std::unique_ptr<ByteSource> ahead(ByteSource& /*in*/) { return nullptr; }

  // Makes the folder `name` where there is none yet, and says whether it
  // did; throws IoError. Unless `followlink`, a symbolic link at the name
  // is refused, not followed (for a folder the tool names, not the user).
  virtual bool makefolder(const std::string& /*name*/, bool /*followlink*/ = true) { return false; }
  // Removes the folder `name`, which this batch made, where it is empty.
  virtual void removefolder(const std::string& /*name*/) {}
  // Whether the names `a` and `b` lead to the same file or folder.
  virtual bool samefile(const std::string& a, const std::string& b) { return a == b; }
};

}  // namespace kv1sndx

#endif
