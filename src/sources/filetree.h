// The files a search may open by name: those a CUE sheet or a descriptor
// names beside it, and those under a folder (the disc, mounted).
#ifndef KV1SNDX_FILETREE_H
#define KV1SNDX_FILETREE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "streams.h"

namespace kv1sndx {

class FileTree {
 public:
  FileTree() = default;
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;
  FileTree(FileTree&&) = delete;
  FileTree& operator=(FileTree&&) = delete;
  virtual ~FileTree() = default;

  // Opens the file `name` to be read; throws IoError with the system's reason.
  virtual std::unique_ptr<ByteSource> openin(const std::string& name) = 0;

  // Whether `name` is a folder; a regular file, whose first bytes may be
  // read to tell what it holds; neither (a pipe, a device), which a CUE
  // sheet may not name (reading one may wait for ever).
  virtual bool isfolder(const std::string& /*name*/) { return false; }
  virtual bool isregular(const std::string& /*name*/) { return true; }
  virtual bool isspecial(const std::string& /*name*/) { return false; }
  // Each regular file under the folder `name` for which `wanted` says yes,
  // as a path relative to it with '/' between folders; links to folders
  // are not followed, so that no loop is walked. Throws IoError.
  virtual std::vector<std::string> filesunder(
      const std::string& /*name*/, const std::function<bool(const std::string&)>& /*wanted*/) {
    return {};
  }
  // The name of the file in `folder` ("" for the current one, else
  // ending in a separator) that is `leaf` but for the case of its
  // letters, or "" where there is none.
  virtual std::string incase(const std::string& /*folder*/, const std::string& /*leaf*/) {
    return {};
  }
};

}  // namespace kv1sndx

#endif
