// The game's own copy of a resource file's name that comes twice in one
// image, archive or folder: it takes the plain names wherever it comes.
#ifndef KV1SNDX_GAMECOPIES_H
#define KV1SNDX_GAMECOPIES_H

#include <map>
#include <string>

#include "resourcefinder.h"

namespace kv1sndx {

// Whether `path` is where the game keeps its resource files: in a folder
// DATA of a folder CDROM, in any case of their letters.
bool atgamepath(const std::string& path);

// The resource files of one image, archive or folder, added in the order
// they are found.
class Copies {
 public:
  // The resource file `inname`, called `leaf`; `atgame` where it is at
  // the game's path.
  void add(const std::string& inname, const std::string& leaf, bool atgame);
  // Tells `to` of each game's copy that comes after another of its name.
  void tell(FoundResources& to) const;

 private:
  std::map<std::string, bool> firsts_;       // whether the first of a name is the game's
  std::map<std::string, std::string> told_;  // the game's copy where another came first
};

}  // namespace kv1sndx

#endif
