// The key by which a batch tells two outputs apart: the folder the file
// goes into, by its identity, and the name, folded as that folder's file
// system folds case, which the folder itself is asked once.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "casefold.h"
#include "diskstorage.h"
#include "platform.h"

namespace kv1sndx {

namespace fs = std::filesystem;

std::string DiskStorage::outputkey(const std::string& base) {
  const std::size_t cut = base.find_last_of(kPathSeparators);
  const std::string folder = cut == std::string::npos ? "." : base.substr(0, cut + 1);
  const std::string leaf = cut == std::string::npos ? base : base.substr(cut + 1);
  FileId id;
  if (base.find('\0') != std::string::npos) return "?" + base;
  if (folder == lastfolder_) {
    id = lastfolderid_;  // many FILEs of one folder: asked of once
  } else if (sysnameinfo(folder, id) != FileKind::directory) {
    return "?" + base;  // no such folder: nothing can be written there
  } else {
    lastfolder_ = folder;
    lastfolderid_ = id;
  }
  std::string name = sysfoldname(leaf);
  if (foldscase(cut == std::string::npos ? "" : folder, id)) name = foldcase(name);
  return std::to_string(id.device) + ":" + std::to_string(id.node) + "/" + name;
}

namespace {

// `name` with the case of its letters turned over, or "" where it has none.
std::string turned(const std::string& name) {
  std::string t = name;
  bool letters = false;
  for (char& c : t) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalpha(b) == 0 || b >= 0x80) continue;
    letters = true;
    c = static_cast<char>(std::islower(b) != 0 ? std::toupper(b) : std::tolower(b));
  }
  return letters ? t : std::string();
}

}  // namespace

// Where the probe cannot be made (a folder the user may not write in),
// whether the names already in `folder` say the file system folds case:
// the first with letters, asked for in the other case, is found, and is no
// other file. Where no name tells, it may fold.
bool DiskStorage::namesfold(const std::string& folder) {
  // A folder sysnameinfo() found, by a name with no NUL byte (outputkey()
  // keys such a name apart): one every system takes.
  std::error_code e;
  std::vector<std::string> names;
  for (fs::directory_iterator it(fs::u8path(folder.empty() ? "." : folder), e), end;
       !e && it != end; it.increment(e)) {
    names.push_back(it->path().filename().u8string());
  }
  for (const std::string& name : names) {
    const std::string other = turned(name);
    if (other.empty() || other == name) continue;
    if (std::find(names.begin(), names.end(), other) != names.end()) return false;
    FileId id;
    return sysnameinfo(folder + other, id) != FileKind::unknown;
  }
  return true;
}

bool DiskStorage::foldscase(const std::string& folder, const FileId& id) {
  const std::string key = std::to_string(id.device) + ":" + std::to_string(id.node);
  const auto known = folds_.find(key);
  if (known != folds_.end()) return known->second;
  // A folder of the run's own, there only while it is asked for with its
  // letters' case turned over: found where the file system folds case
  // (FAT, exFAT, SMB, NTFS, macOS's, an ext4 folder with casefold). Some
  // of those give every name a number of its own, so the name alone tells.
  // A folder, not a file: a file system in user space may not have heard
  // that a file was closed when it is removed, and then keeps it under a
  // hidden name for a moment, so that a folder the run made and removes
  // again (a refused run's -d) would still hold it.
  // Made and removed through the folder open (where the system keeps
  // such a thing), so that a link swapped for its name meanwhile takes
  // nothing elsewhere.
  bool folds = true;
  const std::string leaf = ".kv1sndx-" + std::to_string(sysprocessid()) + "-case";
  const int at = sysopenfolder(folder.empty() ? "." : folder);
  const std::string prefix = at == kNoFolder ? folder : "";
  {
    const SignalsHeld held;
    if (sysmakefolderin(at, prefix + leaf) == 0) {
      FileId other;
      folds = sysnameinfoin(at, prefix + turned(leaf), other) != FileKind::unknown;
      sysremovefolderin(at, prefix + leaf);
    } else {
      folds = namesfold(folder);
    }
  }
  if (at != kNoFolder) sysclose(at);
  folds_.emplace(key, folds);
  return folds;
}

}  // namespace kv1sndx
