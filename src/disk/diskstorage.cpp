#include "diskstorage.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "artefact.h"
#include "filesink.h"
#include "filesource.h"
#include "platform.h"
#include "prefetch.h"

namespace kv1sndx {

namespace {

constexpr const char* kNotRegular = "not a regular file";

// No system takes a name past a NUL byte: it would open another file; nor
// one that the system takes for another file (a device's name on Windows).
void checkname(const std::string& name, bool writing) {
  if (name.find('\0') != std::string::npos) throw IoError(sysreason(EINVAL));
  const std::string why = sysrefusesname(name, writing);
  if (!why.empty()) throw IoError(why);
}

}  // namespace

std::unique_ptr<ByteSource> DiskStorage::openin(const std::string& name) {
  checkname(name, false);
  const int fd = sysopen(name, OpenFor::reading);
  if (fd < 0) throw IoError(sysreason(errno));
  return openinput(fd, true);
}

std::unique_ptr<ByteSource> DiskStorage::openstdin() { return openinput(sysstdin(), false); }

std::unique_ptr<ByteSource> DiskStorage::openinput(int fd, bool owned) {
  std::int64_t length = -1;
  const FileKind kind = sysfileinfo(fd, input_.id, nullptr, &length);
  if (kind == FileKind::directory) {
    if (owned) sysclose(fd);
    throw IoError(sysreason(EISDIR));
  }
  input_.known = kind != FileKind::unknown;
  return openfilesource(fd, owned, kind == FileKind::regular, readahead_, length);
}

void DiskStorage::inputs(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    FileId id;
    const auto asked = asked_.find(name);
    if (asked != asked_.end()) {
      inputs_.push_back(asked->second);
    } else if (name.find('\0') == std::string::npos && sysnameinfo(name, id) == FileKind::regular) {
      inputs_.push_back(id);
    }
  }
  asked_.clear();
  // Sorted, so that each output is checked against them all in one search.
  std::sort(inputs_.begin(), inputs_.end(), [](const FileId& a, const FileId& b) {
    return a.device != b.device ? a.device < b.device : a.node < b.node;
  });
}

namespace {

namespace fs = std::filesystem;

// A name as the file system library takes it: UTF-8 on every system.
fs::path pathof(const std::string& name) {
  checkname(name, false);
  return fs::u8path(name);
}

}  // namespace

std::unique_ptr<ByteSource> DiskStorage::ahead(ByteSource& in) {
  if (!readahead_) return nullptr;
  return Prefetch::start(in);
}

bool DiskStorage::isfolder(const std::string& name) {
  FileId id;
  return name.find('\0') == std::string::npos && sysnameinfo(name, id) == FileKind::directory;
}

bool DiskStorage::isregular(const std::string& name) {
  FileId id;
  const bool regular =
      name.find('\0') == std::string::npos && sysnameinfo(name, id) == FileKind::regular;
  // Kept for inputs(), which asks of the same names just after.
  if (regular) asked_.emplace(name, id);
  return regular;
}

bool DiskStorage::isspecial(const std::string& name) {
  FileId id;
  return name.find('\0') == std::string::npos && sysnameinfo(name, id) == FileKind::other;
}

std::string DiskStorage::incase(const std::string& folder, const std::string& leaf) {
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string want = lower(leaf);
  std::error_code e;
  for (fs::directory_iterator it(pathof(folder.empty() ? "." : folder), e), end; !e && it != end;
       it.increment(e)) {
    std::string name = it->path().filename().u8string();
    if (lower(name) == want) return name;
  }
  return {};
}

std::vector<std::string> DiskStorage::filesunder(
    const std::string& name, const std::function<bool(const std::string&)>& wanted) {
  std::vector<std::string> found;
  std::error_code e;
  const fs::path root = pathof(name);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, e);
  for (; !e && it != fs::recursive_directory_iterator(); it.increment(e)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string relative = it->path().lexically_relative(root).generic_u8string();
    if (wanted(relative)) found.push_back(relative);
  }
  if (e) throw IoError(e.message());
  return found;
}

bool DiskStorage::makefolder(const std::string& name, bool followlink) {
  checkname(name, true);
  std::error_code e;
  const fs::path folder = pathof(name);
  if (!followlink && fs::is_symlink(fs::symlink_status(folder, e))) {
    throw IoError("a symbolic link has its name, which is not followed");
  }
  const bool made = fs::create_directory(folder, e);
  if (!made && !e && !fs::is_directory(folder, e)) throw IoError(sysreason(EEXIST));
  if (e) throw IoError(e.message());
  return made;
}

void DiskStorage::removefolder(const std::string& name) {
  std::error_code e;
  fs::remove(pathof(name), e);  // an empty folder only; a failure leaves it
}

bool DiskStorage::samefile(const std::string& a, const std::string& b) {
  std::error_code e;
  return a.find('\0') == std::string::npos && b.find('\0') == std::string::npos &&
         fs::equivalent(fs::u8path(a), fs::u8path(b), e) && !e;
}

const char* DiskStorage::refusal(FileKind kind, const FileId& id) const {
  const auto same = [&id](const FileId& o) { return id.device == o.device && id.node == o.node; };
  // Writing to a device or a FIFO could block or go nowhere.
  if (kind == FileKind::directory) return nullptr;  // the open itself says why
  if (kind != FileKind::regular) return kNotRegular;
  // Truncating an input would destroy the sounds it holds.
  if (input_.known && same(input_.id)) return "that is the input file";
  const auto before = [](const FileId& a, const FileId& b) {
    return a.device != b.device ? a.device < b.device : a.node < b.node;
  };
  const auto in = std::lower_bound(inputs_.begin(), inputs_.end(), id, before);
  if (in != inputs_.end() && same(*in)) return "that is one of the input files";
  return nullptr;
}

std::unique_ptr<ByteSink> DiskStorage::openout(const std::string& name) {
  checkname(name, true);
  auto sink = std::make_unique<FileSink>(name);
  Artefact& a = sink->artefact();
  // The file is made in its folder as it was when the run first wrote
  // there, whatever another user makes of the folder's name meanwhile.
  const std::size_t cut = name.find_last_of(kPathSeparators);
  const int folder = heldfolder(cut == std::string::npos ? "" : name.substr(0, cut + 1));
  const std::string here =
      folder == kNoFolder || cut == std::string::npos ? name : name.substr(cut + 1);
  a.folder = folder;
  a.leaf = here;
  // From the moment the file exists until it is the artefact, a signal
  // waits, so that no file is left behind without a word.
  const SignalsHeld held;
  // A name that another process takes or frees under the run is tried again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = sysopenin(folder, here, OpenFor::creating);
    if (fd >= 0) {
      a.fd = fd;
      setartefact(a);
      written(fd);
      return sink;
    }
    if (errno != EEXIST) break;
    // A file of that name is there. It stays as it is until the new sound
    // is whole, written beside it under a hidden name (replace()); a
    // symbolic link is replaced, never written through. Neither is where
    // the name is what no output may be (a device, a FIFO, an input, or
    // what a link leads to of those), or a file the run may not write.
    FileId id;
    bool link = false;
    bool writable = true;
    const FileKind kind = sysentryinfoin(folder, here, id, link, writable);
    if (kind == FileKind::unknown) {
      if (errno == ENOENT) continue;  // gone meanwhile: made anew
      break;
    }
    const FileKind target = link ? sysnameinfoin(folder, here, id) : kind;
    if (const char* why = target == FileKind::unknown ? nullptr : refusal(target, id)) {
      throw IoError(why);
    }
    if (target == FileKind::directory || !writable) {
      // The system's own reason, as opening it to write gives it.
      const int fd = sysopenin(folder, here, OpenFor::rewriting);
      const int err = fd >= 0 ? (target == FileKind::directory ? EISDIR : EACCES) : errno;
      if (fd >= 0) sysclose(fd);
      throw IoError(sysreason(err));
    }
    replace(name, a);
    written(a.fd);
    return sink;
  }
  // ENXIO: a FIFO without a reader, or a device without its hardware.
  throw IoError(errno == ENXIO ? kNotRegular : sysreason(errno));
}

int DiskStorage::heldfolder(const std::string& folder) {
  const auto known = std::find_if(folders_.begin(), folders_.end(),
                                  [&](const Held& h) { return h.folder == folder; });
  if (known != folders_.end()) {
    folders_.splice(folders_.begin(), folders_, known);
    return known->fd;
  }
  if (!limited_) {
    limited_ = true;
    const std::uint64_t allowed = sysdescriptorlimit();
    holdable_ = allowed > kOtherDescriptors ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  kMaxFolders, allowed - kOtherDescriptors))
                                            : 0;
  }
  // The one used longest ago makes room. With hardly a descriptor to
  // spare, none is held: the folder is named whole each time.
  while (!folders_.empty() && folders_.size() >= std::max<std::size_t>(holdable_, 1)) {
    if (folders_.back().fd != kNoFolder) sysclose(folders_.back().fd);
    folders_.pop_back();
  }
  int fd = holdable_ == 0 ? kNoFolder : sysopenfolder(folder.empty() ? "." : folder);
  if (fd < 0) fd = kNoFolder;
  FileId id;
  if (fd != kNoFolder && sysfileinfo(fd, id) == FileKind::directory) {
    // A folder opened again must be the one first opened by that name:
    // one put in its place meanwhile is not written in.
    const auto [first, fresh] = firstopened_.emplace(folder, id);
    if (!fresh && (first->second.device != id.device || first->second.node != id.node)) {
      sysclose(fd);
      throw IoError("its folder was put in another's place while the run wrote there");
    }
  }
  folders_.push_front({folder, fd});
  return fd;
}

DiskStorage::~DiskStorage() {
  for (const Held& h : folders_) {
    if (h.fd != kNoFolder) sysclose(h.fd);
  }
}

void DiskStorage::written(int fd) {
  FileId id;
  if (!kLinksShow && sysfileinfo(fd, id) != FileKind::unknown) written_.add(id);
}

namespace {

// Two places in a filter of 2^20 bits for a file. By its number alone:
// Wine gives some handles no volume, and a file of another volume with the
// same number is then taken for one of them, which loses nothing.
std::pair<std::size_t, std::size_t> places(const FileId& id) {
  std::uint64_t h = id.node * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << 20) - 1;
  return {static_cast<std::size_t>(h & kMask), static_cast<std::size_t>((h >> 32) & kMask)};
}

}  // namespace

void DiskStorage::Written::add(const FileId& id) {
  if (bits_.empty()) bits_.assign(kWords, 0);
  const auto [a, b] = places(id);
  bits_[a / 64] |= std::uint64_t{1} << (a % 64);
  bits_[b / 64] |= std::uint64_t{1} << (b % 64);
}

bool DiskStorage::Written::maybe(const FileId& id) const {
  if (bits_.empty()) return false;
  const auto [a, b] = places(id);
  return (bits_[a / 64] >> (a % 64) & 1) != 0 && (bits_[b / 64] >> (b % 64) & 1) != 0;
}

void DiskStorage::replace(const std::string& name, Artefact& a) {
  // A new file under a name of its own in the same folder, hidden and
  // short, made anew for each attempt; renamed over the link once it is
  // there. The artefact is that file from before it exists.
  const std::size_t cut = name.find_last_of(kPathSeparators);
  const std::string folder = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  static const std::string stem = ".kv1sndx-" + std::to_string(sysprocessid()) + "-";
  const std::string here = a.leaf;  // the output's name where the folder is reached
  const std::string inside = a.folder == kNoFolder ? folder : "";
  int fd = -1;
  while (fd < 0) {
    const std::string side = stem + std::to_string(++madenames_);
    a.name = folder + side;
    a.leaf = inside + side;
    setartefact(a);
    fd = sysopenin(a.folder, a.leaf, OpenFor::creating);
    if (fd < 0 && errno != EEXIST) {
      const int err = errno;
      clearartefact();
      throw IoError(sysreason(err), a.name);
    }
  }
  a.fd = fd;
  a.replaces = here;  // renamed over it once whole (FileSink::finish)
}

}  // namespace kv1sndx
