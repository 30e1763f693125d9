/*
 * Looks for language resource files in a folder, a disc image, an archive or the image a cue sheet
 * names, and hands each one's open data to the caller's FoundResources. findresources() picks the
 * way in by InputKind; images and archives go through nested(), archive() and entry(), which call
 * each other again for an image or archive found inside. Data is streamed through this chain, so
 * an entry has to be used before the reader moves on to the next. Failures inside a container are
 * reported under its name, and the count of finds and the other ".res" names gather in one
 * Searched.
 */
#include "resourcefinder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "archivereader.h"
#include "cuesheet.h"
#include "rawsectors.h"

namespace kv1sndx {

namespace {

std::string lower(std::string s) {
  // The cast matters: tolower() is undefined for a negative char, which a byte above 0x7F can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only `s` is lowered, so `tail` has to be given in lower case.
bool endswith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && lower(s.substr(s.size() - n)) == tail;
}

// Images and archives are found inside others this deep at most.
constexpr int kMaxDepth = 4;

// A source whose first bytes were read already, to tell what it holds.
class Peeked : public ByteSource {
 public:
  // Takes the first bytes out of `in`, which from then on should be read through this object alone
  // or they are lost.
  explicit Peeked(ByteSource& in) : in_(in) {
    while (head_.size() < kPeek) {
      std::vector<std::uint8_t> more(kPeek - head_.size());
      const std::size_t n = in_.read(more.data(), more.size());
      if (n == 0) break;
      head_.insert(head_.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  static constexpr std::size_t kPeek = 16;
  // A head shorter than kPeek is never raw, which also keeps hassync() from reading past its end.
  bool raw() const { return head_.size() == kPeek && hassync(head_.data()); }

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    // The head is replayed first. A read that reaches its end returns short, and the next one goes
    // on in the source.
    if (at_ < head_.size()) {
      const std::size_t take = std::min(n, head_.size() - at_);
      std::memcpy(p, head_.data() + at_, take);
      at_ += take;
      return take;
    }
    return in_.read(p, n);
  }

 private:
  ByteSource& in_;
  std::vector<std::uint8_t> head_;
  std::size_t at_ = 0;
};

class Search {
 public:
  Search(Storage& storage, FoundResources& to) : storage_(storage), to_(to) {}

  Searched searched;

  // An image or archive read from `in`, its entries named `prefix` + path.
  void archive(ByteSource& in, const std::string& name, int depth) {
    // A failure to open goes to the caller. One in next() is reported below and ends this archive,
    // since the reader cannot go on, while what was found before it stays counted.
    ArchiveReader reader(in, name);
    ArchiveReader::Entry e;
    for (;;) {
      try {
        if (!reader.next(e)) break;
      } catch (const ReadError& x) {
        to_.failed(name, x.what());
        return;
      }
      if (!e.file) continue;
      entry(reader.data(), name + ":" + e.path, leafof(e.path), depth);
    }
  }

  // What to do with a file called `leaf` whose bytes `data` holds.
  void entry(ByteSource& data, const std::string& inname, const std::string& leaf, int depth) {
    const std::string shown = mountedname(leaf);
    if (isresourcename(shown)) {
      ++searched.found;
      to_.found(inname, shown, data);
      return;
    }
    // The name alone decides. A cue sheet inside an archive is not followed, as the image beside
    // it is another entry.
    const InputKind kind = inputkind(shown, false);
    // The input itself is at depth 1, so an image in a zip in a zip is at 3. At depth 4 resource
    // files are still found, but a further image or archive is passed over.
    if ((kind == InputKind::image || kind == InputKind::archive) && depth < kMaxDepth) {
      nested(data, inname, kind, depth + 1);
    } else if (endswith(shown, ".res")) {
      seen(inname);
    }
  }

  // A ".res" file that is no language resource file, for the message that
  // none was found.
  void seen(const std::string& inname) {
    if (searched.otherres.size() < Searched::kMaxShown) {
      searched.otherres.push_back(inname);
    } else {
      ++searched.moreres;
    }
  }

  // An image or archive inside another, or on disk.
  void nested(ByteSource& data, const std::string& inname, InputKind kind, int depth) {
    // Catching here confines the damage to this one image: the archive around it goes on with its
    // next entry.
    try {
      if (kind == InputKind::image) {
        Peeked peeked(data);
        // Raw sectors carry headers between the data, which the ISO 9660 reader would stumble
        // over, so RawSectors strips them. Both wrappers read from the object below them and must
        // live until archive() returns.
        if (peeked.raw()) {
          RawSectors user(peeked);
          archive(user, inname, depth);
        } else {
          archive(peeked, inname, depth);
        }
      } else {
        archive(data, inname, depth);
      }
    } catch (const ReadError& x) {
      to_.failed(inname, x.what());
    }
  }

  void cuesheet(const std::string& file) {
    std::unique_ptr<ByteSource> in = storage_.openin(file);
    std::string sheet;
    std::vector<std::uint8_t> block(4096);
    // Reading stops once the limit is passed, so an image misnamed ".cue" costs at most one block
    // more than kMaxCueSheet.
    while (sheet.size() <= kMaxCueSheet) {
      const std::size_t n = in->read(block.data(), block.size());
      if (n == 0) break;
      sheet.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (sheet.size() > kMaxCueSheet) throw CueError("it is too long for a cue sheet");
    const DataTrack t = datatrack(sheet);
    // The image must sit beside its sheet: a name in a sheet chooses no
    // other place to read.
    const std::string bin = t.file;
    // The second part catches drive names such as "C:game.bin", which hold no slash yet lead to
    // another folder.
    if (bin.find_first_of("/\\") != std::string::npos || bin == "." || bin == ".." ||
        (bin.size() > 1 && bin[1] == ':')) {
      throw CueError("the image it names (" + bin + ") is not in its own folder");
    }
    // The slash is kept: "discs/game.cue" gives "discs/", and a sheet without a folder gives "".
    const std::size_t slash = file.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    std::unique_ptr<ByteSource> image;
    try {
      image = storage_.openin(folder + bin);
    } catch (const IoError& e) {
      throw CueError("the image it names, " + folder + bin + ", cannot be read: " + e.what());
    }
    // Has to come before RawSectors is put on top, as the start counts bytes of the image itself,
    // headers included.
    skip(*image, t.start, file);
    if (t.sector == kRawSector) {
      RawSectors user(*image);
      archive(user, file, 1);
    } else {
      archive(*image, file, 1);
    }
  }

  void folder(const std::string& root) {
    // Images and archives lying in the folder are not wanted here, so a folder search does not
    // open them.
    const auto wanted = [](const std::string& path) {
      const std::string leaf = mountedname(leafof(path));
      return isresourcename(leaf) || endswith(leaf, ".res");
    };
    std::vector<std::string> paths = storage_.filesunder(root, wanted);
    // Sorted so that finds and failures come in the same order whatever order the file system
    // lists them in.
    std::sort(paths.begin(), paths.end());
    const std::string sep = !root.empty() && (root.back() == '/' || root.back() == '\\') ? "" : "/";
    for (const std::string& p : paths) {
      std::string name = root;
      name += sep;
      name += p;
      const std::string shown = mountedname(leafof(p));
      if (!isresourcename(shown)) {
        seen(name);
        continue;
      }
      std::unique_ptr<ByteSource> in;
      try {
        in = storage_.openin(name);
      } catch (const IoError& e) {
        to_.failed(name, e.what());
        continue;
      }
      ++searched.found;
      to_.found(name, shown, *in);
    }
  }

 private:
  // Passes over the first `n` bytes of `in`.
  static void skip(ByteSource& in, std::uint64_t n, const std::string& file) {
    // A source that cannot seek is read and thrown away up to the start instead.
    if (n == 0 || in.seek(n)) return;
    std::vector<std::uint8_t> block(std::size_t{64} * 1024);
    while (n > 0) {
      const std::size_t got = in.read(block.data(), std::min<std::uint64_t>(n, block.size()));
      if (got == 0)
        throw CueError("its data track starts past the end of the image (" + file + ")");
      n -= got;
    }
  }

  Storage& storage_;
  FoundResources& to_;
};

}  // namespace

std::string leafof(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Goes by the ending only, in either case; the content is not looked at. Whatever has no known
// ending counts as a resource.
InputKind inputkind(const std::string& name, bool folder) {
  if (folder) return InputKind::folder;
  if (endswith(name, ".cue")) return InputKind::cuesheet;
  if (endswith(name, ".iso") || endswith(name, ".bin") || endswith(name, ".img")) {
    return InputKind::image;
  }
  if (endswith(name, ".zip") || endswith(name, ".7z")) return InputKind::archive;
  return InputKind::resource;
}

// Gives the name a mounted disc would show: "ENGALOG.RES;1" loses its version number, and having
// no small letter becomes "engalog.res". "Setup.exe" has small letters and stays as it is.
std::string mountedname(const std::string& leaf) {
  std::string s = leaf;
  const std::size_t semi = s.rfind(';');
  if (semi != std::string::npos && semi + 1 < s.size() &&
      std::all_of(s.begin() + static_cast<std::ptrdiff_t>(semi) + 1, s.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    s.erase(semi);
  }
  if (!s.empty() && s.back() == '.') s.pop_back();  // "README." of a name without extension
  const bool small = std::any_of(
      s.begin(), s.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
  return small ? s : lower(s);
}

bool isresourcename(const std::string& leaf) {
  // The length is checked first because the ranges below rely on it: 3 letters and the 8
  // characters of "alog.res" or "bark.res".
  if (leaf.size() != 11) return false;
  const std::string l = lower(leaf);
  const bool letters =
      std::all_of(l.begin(), l.begin() + 3, [](char c) { return c >= 'a' && c <= 'z'; });
  return letters && (l.compare(3, 8, "alog.res") == 0 || l.compare(3, 8, "bark.res") == 0);
}

Searched findresources(Storage& storage, const std::string& file, InputKind kind,
                       FoundResources& to) {
  Search s(storage, to);
  try {
    switch (kind) {
      case InputKind::folder:
        s.folder(file);
        break;
      case InputKind::cuesheet:
        s.cuesheet(file);
        break;
      case InputKind::image:
      case InputKind::archive: {
        std::unique_ptr<ByteSource> in = storage.openin(file);
        s.nested(*in, file, kind, 1);
        break;
      }
      // A single resource file needs no search, so the result comes back empty.
      case InputKind::resource:
        break;
    }
  } catch (const CueError& e) {
    to.failed(file, e.what());
  } catch (const IoError& e) {
    to.failed(file, e.what());
  }
  return s.searched;
}

}  // namespace kv1sndx
