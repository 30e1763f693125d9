/*
 * Spots a game's copy that comes after another file of its name; where the game's comes first,
 * nothing is told.
 */
#include "gamecopies.h"

#include <algorithm>

#include "naming.h"
#include "searchnames.h"

namespace kv1sndx {

bool atgamepath(const std::string& path) {
  std::string folder = lower(path.substr(0, path.find_last_of(kSeparators) + 1));
  std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::string game = "cdrom/data/";
  // The match must start a folder name: "x/cdrom/data/" passes, "mycdrom/data/" does not.
  return endswith(folder, game.c_str()) &&
         (folder.size() == game.size() || folder[folder.size() - game.size() - 1] == '/');
}

void Copies::add(const std::string& inname, const std::string& leaf, bool atgame) {
  const auto first = firsts_.find(leaf);
  if (first == firsts_.end()) {
    firsts_.emplace(leaf, atgame);
  } else if (atgame && !first->second) {
    // emplace leaves an entry already there as it is.
    told_.emplace(leaf, inname);  // the first such copy
  }
}

void Copies::tell(FoundResources& to) const {
  for (const auto& [leaf, inname] : told_) to.gamecopy(inname, leaf);
}

}  // namespace kv1sndx
