/*
 * Walks one sorted list of paths twice. The first pass gathers the copies of resource names, so
 * that the receiver is told of the game's copies before the second pass hands it the files
 * themselves. Image names and other .res files are noted in `searched`, not opened.
 */
#include <algorithm>

#include "filesearch.h"
#include "gamecopies.h"
#include "naming.h"
#include "searchnames.h"

namespace kv1sndx {

void FileSearch::seen(const std::string& inname) {
  if (searched.otherres.size() < Searched::kMaxShown) {
    searched.otherres.push_back(inname);
  } else {
    ++searched.moreres;
  }
}

void FileSearch::folder(const std::string& root) {
  const auto wanted = [](const std::string& path) {
    const std::string leaf = mountedname(leafof(path));
    return isresourcename(leaf) || endswith(leaf, ".res") || imagename(leaf);
  };
  std::vector<std::string> paths = storage_.filesunder(root, wanted);
  // filesunder promises no order; sorting fixes which copy of a name counts as the first.
  std::sort(paths.begin(), paths.end());
  Copies copies;
  for (const std::string& p : paths) {
    const std::string shown = mountedname(leafof(p));
    if (isresourcename(shown)) copies.add(infolder(root, p), shown, atgamepath(p));
  }
  copies.tell(to_);
  for (const std::string& p : paths) {
    const std::string name = infolder(root, p);
    const std::string shown = mountedname(leafof(p));
    if (!isresourcename(shown)) {
      if (!endswith(shown, ".res")) {
        if (searched.images.size() < Searched::kMaxShown) searched.images.push_back(name);
      } else {
        seen(name);
      }
      continue;
    }
    std::unique_ptr<ByteSource> in;
    try {
      in = storage_.openin(name);
    } catch (const IoError& e) {
      // One file that cannot be opened is reported, left out of the count, and the walk goes on.
      to_.failed(name, e.what());
      continue;
    }
    ++searched.found;
    to_.found(name, shown, *in);
  }
}

}  // namespace kv1sndx
