#include "resourcefinder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "archivereader.h"
#include "content.h"
#include "cuesheet.h"
#include "decompress.h"
#include "ecm.h"
#include "naming.h"
#include "rawsectors.h"

namespace kv1sndx {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endswith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && lower(s.substr(s.size() - n)) == tail;
}

// Whether `path` is where the game keeps its resource files: in a folder
// DATA of a folder CDROM, in any case of their letters.
bool atgamepath(const std::string& path) {
  std::string folder = lower(path.substr(0, path.find_last_of(kSeparators) + 1));
  std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::string game = "cdrom/data/";
  return endswith(folder, game.c_str()) &&
         (folder.size() == game.size() || folder[folder.size() - game.size() - 1] == '/');
}

// The resource files of one image, archive or folder in the order they are
// found, for the game's own copy of a name that comes twice: it takes the
// plain names wherever it comes.
class Copies {
 public:
  void add(const std::string& inname, const std::string& leaf, bool atgame) {
    const auto first = firsts_.find(leaf);
    if (first == firsts_.end()) {
      firsts_.emplace(leaf, atgame);
    } else if (atgame && !first->second) {
      told_.emplace(leaf, inname);  // the first such copy
    }
  }
  void tell(FoundResources& to) const {
    for (const auto& [leaf, inname] : told_) to.gamecopy(inname, leaf);
  }

 private:
  std::map<std::string, bool> firsts_;       // whether the first of a name is the game's
  std::map<std::string, std::string> told_;  // the game's copy where another came first
};

// Images and archives are found inside others this deep at most.
constexpr int kMaxDepth = 4;

// The disc's sector number that the raw sector at `start` of `head` gives
// in its header.
std::uint64_t firstsector(const std::vector<std::uint8_t>& head, std::uint64_t start) {
  if (start + kRawHeader > head.size()) return 0;
  return sectoraddress(head.data() + start);
}

// A source whose first bytes were read already, to tell what it holds:
// they are handed on first, and it moves where its source can.
class Sniffed : public ByteSource {
 public:
  explicit Sniffed(ByteSource& in) : in_(in) {
    fill(kLook);
    if (head_.size() == kLook && content().kind == Content::Kind::other) fill(kLongLook);
  }
  Content content() const { return contentof(head_.data(), head_.size()); }
  const std::vector<std::uint8_t>& head() const { return head_; }

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    if (at_ < head_.size()) {
      const std::size_t take = std::min(n, head_.size() - at_);
      std::memcpy(p, head_.data() + at_, take);
      at_ += take;
      return take;
    }
    return in_.read(p, n);
  }
  std::int64_t length() override { return in_.length(); }
  bool seek(std::uint64_t offset) override {
    if (!in_.seek(offset)) return false;
    at_ = head_.size();  // the source itself is where it is asked to be
    return true;
  }

 private:
  void fill(std::size_t size) {
    const std::size_t from = head_.size();
    // No read past the end of a source whose length is known.
    const std::int64_t length = in_.length();
    if (length >= 0 && static_cast<std::uint64_t>(length) < size) {
      size = std::max(from, static_cast<std::size_t>(length));
    }
    head_.resize(size);
    std::size_t held = from;
    while (held < size) {
      const std::size_t n = in_.read(head_.data() + held, size - held);
      if (n == 0) break;
      held += n;
    }
    head_.resize(held);
  }

  ByteSource& in_;
  std::vector<std::uint8_t> head_;
  std::size_t at_ = 0;
};

// The sectors of an image, from its byte `start` on in `disc`, that the
// disc under it could not give (a scratched disc in its drive).
class Scratches : public SectorLog {
 public:
  Scratches(const ByteSource& disc, std::uint64_t start) : disc_(disc), start_(start) {}
  std::uint64_t damagedcount() const override { return sectors().size(); }
  std::vector<Damage> damaged() const override {
    std::vector<Damage> d;
    for (const std::uint64_t s : sectors()) {
      if (d.size() == kMaxNoted) break;
      d.push_back({s, "the disc could not be read there"});
    }
    return d;
  }

 private:
  std::vector<std::uint64_t> sectors() const {
    std::vector<std::uint64_t> all;
    for (const ByteSource::Unreadable& u : disc_.unreadable()) {
      if (u.from + u.size <= start_) continue;
      const std::uint64_t from = std::max(u.from, start_) - start_;
      for (std::uint64_t s = from / kUserData; s * kUserData < u.from + u.size - start_; ++s) {
        all.push_back(s);
      }
    }
    // A sector the disc failed to give twice (its directory, listed
    // before it is read) is one.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }
  const ByteSource& disc_;
  std::uint64_t start_;
};

// Another's source, read through without owning it.
class Borrowed : public ByteSource {
 public:
  explicit Borrowed(ByteSource& in) : in_(in) {}
  std::size_t read(std::uint8_t* p, std::size_t n) override { return in_.read(p, n); }
  std::int64_t length() override { return in_.length(); }
  bool seek(std::uint64_t offset) override { return in_.seek(offset); }

 private:
  ByteSource& in_;
};

// A source read again from its start, or nullptr where it cannot be.
using Reopen = std::function<std::unique_ptr<ByteSource>()>;

// A source from its byte `start` on: an image after a header of its own.
class Skipped : public ByteSource {
 public:
  Skipped(ByteSource& in, std::uint64_t start) : in_(in), start_(start) {
    if (start == 0 || in.seek(start)) return;
    std::vector<std::uint8_t> block(std::size_t{64} << 10);
    for (std::uint64_t left = start; left > 0;) {
      const std::size_t n = in.read(block.data(), std::min<std::uint64_t>(left, block.size()));
      if (n == 0) break;
      left -= n;
    }
  }
  std::size_t read(std::uint8_t* p, std::size_t n) override { return in_.read(p, n); }
  std::int64_t length() override {
    const std::int64_t all = in_.length();
    return all < 0 ? -1 : std::max<std::int64_t>(0, all - static_cast<std::int64_t>(start_));
  }
  bool seek(std::uint64_t offset) override { return in_.seek(start_ + offset); }

 private:
  ByteSource& in_;
  std::uint64_t start_;
};

// The bytes of `in` from where it is to its end, read and dropped.
void drain(ByteSource& in) {
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  while (in.read(block.data(), block.size()) > 0) {
  }
}

// `name` as a POSIX shell reads it back as one word: as it is where it
// holds nothing a shell takes apart, else in single quotes.
std::string shellquoted(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::strchr("._-+/,=@%", c) != nullptr;
  });
  if (plain) return name;
  std::string q = "'";
  for (const char c : name) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The last part of an entry's name (disc.zip:CD/game.chd: game.chd).
std::string packedleaf(const std::string& inname) {
  return leafof(inname.substr(inname.find_last_of(':') + 1));
}

// `file` with its last extension as `extension` (game.ccd: game.img).
std::string besideit(const std::string& file, const std::string& extension) {
  const std::size_t name = folderof(file).size();
  const std::size_t dot = file.rfind('.');
  const bool has = dot != std::string::npos && dot > name;
  return (has ? file.substr(0, dot) : file) + extension;
}

class Lookup {
 public:
  Lookup(FileTree& storage, FoundResources& to) : storage_(storage), to_(to) {}

  Searched searched;

  // What the FILE `file` or the entry `inname` read from `data` holds,
  // searched where it is an image or archive; `ondisk` is the FILE's name
  // where it is one on disk, whose sheet may name files beside it.
  // `seekable`, where given, gives the same bytes as a source that can
  // move, where one can be had (a zip entry stored as it is).
  Content::Kind nested(ByteSource& data, const std::string& inname, int depth,
                       const std::string& ondisk,
                       const std::function<std::unique_ptr<ByteSource>()>& seekable = {}) {
    using Kind = Content::Kind;
    Sniffed in(data);
    const Content c = in.content();
    if (c.kind == Kind::other) {
      if (!zipbehind(in)) return c.kind;
      archive(in, inname, depth, false);
      return Kind::archive;
    }
    if (depth > kMaxDepth && ondisk.empty()) {
      throw ReadError("it is an image or archive nested more than " + std::to_string(kMaxDepth) +
                      " deep, one in another: unpack the outer ones first");
    }
    // An image that an archive stores as it is, read in place: its reader
    // moves to what it needs instead of reading everything before it.
    std::unique_ptr<ByteSource> direct;
    if ((c.kind == Kind::iso || c.kind == Kind::rawsectors) && in.length() < 0 && seekable) {
      direct = seekable();
    }
    ByteSource& whole = direct ? *direct : static_cast<ByteSource&>(in);
    switch (c.kind) {
      case Kind::rawsectors: {
        Skipped image(whole, c.start);
        RawSectors user(image, c.pitch);
        const std::uint64_t before = searched.found;
        try {
          archive(user, inname, depth, false, &user);
          const std::uint64_t first = firstsector(in.head(), c.start);
          if (searched.found == before && first > 0 && searched.latesession == 0) {
            searched.latesession = first;
          }
        } catch (const ReadError& e) {
          const std::uint64_t first = firstsector(in.head(), c.start);
          if (first == 0) throw;
          throw ReadError(std::string(e.what()) + "; its first sector is sector " +
                          std::to_string(first) +
                          " of the disc, as in the image of a later session alone, whose "
                          "addresses count from the disc's start: make an image of the whole disc");
        }
        break;
      }
      case Kind::iso: {
        Skipped image(whole, c.start);
        const Scratches scratches(data, c.start);
        archive(image, inname, depth, false, &scratches);
        break;
      }
      case Kind::archive:
        if (c.seeks && in.length() < 0) {
          const std::unique_ptr<ByteSource> stored = seekable ? seekable() : nullptr;
          if (!stored && depth == 1) {
            throw ReadError(
                "it is a 7z archive, which cannot be read from a pipe: give the file "
                "itself");
          }
          if (!stored) {
            throw ReadError(
                "it is a 7z archive, which kv1sndx reads only as a file of its own or stored "
                "in a zip, not compressed in another archive, inside an image or from a pipe: "
                "unpack it first");
          }
          archive(*stored, inname, depth, false);
          readinplace_ = true;
          break;
        }
        archive(in, inname, depth, false);
        break;
      case Kind::compressed: {
        const std::unique_ptr<Unpacked> own = unpacked(in, c.compression);
        if (own) {
          compressed(in, *own, c.compression, inname, depth);
        } else {
          archive(in, inname, depth, true);
        }
        break;
      }
      case Kind::cuesheet:
        if (!ondisk.empty()) cuesheet(ondisk, in);  // in an archive its tracks are found by content
        break;
      case Kind::clonecd:
      case Kind::alcohol:
        if (!ondisk.empty()) besides(ondisk, c.kind == Kind::clonecd ? ".img" : ".mdf", depth);
        break;
      case Kind::ecm: {
        std::uint8_t signature[4];
        if (in.read(signature, 4) != 4) throw ReadError("the ECM file ends early");
        EcmSource image(in);
        nested(image, inname, depth + 1, "");  // a layer like any other
        drain(image);                          // to its checksum, at its end
        if (image.damaged()) {
          to_.damaged(inname,
                      "damaged: what it unpacks to does not match its checksum; its sounds "
                      "may hold wrong bytes");
        }
        break;
      }
      case Kind::chd: {
        // What to type, quoted as a shell needs; chdman reads a file of
        // its own only, not one inside an archive.
        const std::string leaf = leafof(ondisk.empty() ? packedleaf(inname) : ondisk);
        const std::string convert = "chdman extractcd -i " + shellquoted(leaf) + " -o " +
                                    shellquoted(besideit(leaf, ".cue"));
        if (!ondisk.empty()) {
          throw ReadError("it is a CHD image, which kv1sndx does not read: convert it first with " +
                          convert);
        }
        throw ReadError(
            "it is a CHD image, which kv1sndx does not read: unpack it, then convert "
            "it with " +
            convert);
      }
      case Kind::other:
        break;
    }
    if (direct) readinplace_ = true;
    return c.kind;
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

  void folder(const std::string& root) {
    const auto wanted = [](const std::string& path) {
      const std::string leaf = mountedname(leafof(path));
      return isresourcename(leaf) || endswith(leaf, ".res") || imagename(leaf);
    };
    std::vector<std::string> paths = storage_.filesunder(root, wanted);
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
        to_.failed(name, e.what());
        continue;
      }
      ++searched.found;
      to_.found(name, shown, *in);
    }
  }

 private:
  // An image or archive read from `in`, its entries named `name` + ":" +
  // their path; `raw`, where it is raw sectors, says what was damaged.
  // `again`, where given, reads it again from its start (for the hard
  // links in it), where `in` itself cannot move back.
  void archive(ByteSource& in, const std::string& name, int depth, bool compressed,
               const SectorLog* raw = nullptr, const Reopen& again = {}) {
    std::vector<std::pair<std::string, std::string>> links;  // (inname, path) of hard links
    std::vector<Placed> placed;
    std::uint64_t encrypted = 0;
    if (!compressed && in.seek(0)) {
      gamecopies(in, name);
      if (!in.seek(0)) {
        to_.failed(name, "it cannot be read again");
        return;
      }
    }
    {
      ArchiveReader reader(in, name, compressed);
      ArchiveReader::Entry e;
      for (;;) {
        try {
          if (!reader.next(e)) break;
        } catch (const ReadError& x) {
          damaged(raw, name, placed);
          to_.failed(name, x.what());
          return;
        }
        if (!e.symlink.empty() && isresourcename(mountedname(leafof(e.path)))) {
          to_.failed(name + ":" + printable(e.path),
                     "it is a symbolic link (to " + printable(e.symlink) +
                         "), which is not followed: the file it names is read where it is");
        }
        if (!e.file) continue;
        if (e.encrypted) {
          ++encrypted;
          continue;
        }
        const std::string inname = name + ":" + printable(e.path);
        if (!e.hardlink.empty()) {
          // Its data came with the name it is another name of.
          if (isresourcename(mountedname(leafof(e.path)))) links.emplace_back(inname, e.hardlink);
          continue;
        }
        const bool used = entry(reader, inname, leafof(e.path), depth);
        if (raw != nullptr && reader.datastart() >= 0 && reader.size() > 0) {
          placed.push_back({reader.datastart(), reader.size(), used ? inname : ""});
        }
      }
      if (!reader.lost().empty()) {
        to_.damaged(name, "damaged: " + reader.lost() + "; a file in it may be missing");
      }
    }
    damaged(raw, name, placed);
    if (encrypted > 0) {
      to_.failed(name, std::to_string(encrypted) +
                           (encrypted == 1 ? " file in it is" : " files in it are") +
                           " encrypted, which kv1sndx does not read: unpack it with its password "
                           "first");
    }
    if (links.empty()) return;
    if (again) {
      linked(again, name, links);
    } else {
      linked(
          [&in, compressed]() -> std::unique_ptr<ByteSource> {
            if (!in.seek(0)) return nullptr;
            return std::make_unique<Borrowed>(in);
          },
          name, links, compressed);
    }
  }

  // The entries of the image or archive `in`, named `name`, listed (where
  // that only moves past their data) for the game's own copies.
  void gamecopies(ByteSource& in, const std::string& name) {
    Copies copies;
    std::vector<std::string> links;  // found after the files
    try {
      ArchiveReader reader(in, name);
      ArchiveReader::Entry e;
      while (reader.next(e)) {
        const std::string leaf = mountedname(leafof(e.path));
        if (!e.file || e.encrypted || !isresourcename(leaf)) continue;
        if (e.hardlink.empty()) {
          copies.add(name + ":" + printable(e.path), leaf, atgamepath(e.path));
        } else {
          links.push_back(e.path);
        }
      }
    } catch (const ReadError&) {
      // The reading proper says what is wrong, and where.
    }
    for (const std::string& path : links) {
      copies.add(name + ":" + printable(path), mountedname(leafof(path)), atgamepath(path));
    }
    copies.tell(to_);
  }

  // What the compressed stream `inname` unpacks to, read as libarchive
  // would read it with its filter (a tar or an ISO inside named as its
  // entries: d.tar.gz:CDROM/...), or else as the one file it packs, named
  // as the stream is without its extension (raw.bin.gz:raw.bin), and told
  // by its content; then read to its end, for its checksum.
  void compressed(ByteSource& source, Unpacked& stream, Compression how, const std::string& inname,
                  int depth) {
    using Kind = Content::Kind;
    Sniffed in(stream);
    const Content c = in.content();
    if ((c.kind == Kind::archive && !c.seeks) || (c.kind == Kind::iso && c.start == 0)) {
      // Read again, for its hard links, by unpacking it again.
      std::unique_ptr<Unpacked> fresh;
      const Reopen again = [&]() -> std::unique_ptr<ByteSource> {
        if (!source.seek(0)) return nullptr;
        fresh = unpacked(source, how);
        return std::make_unique<Borrowed>(*fresh);
      };
      archive(in, inname, depth, false, nullptr, again);
    } else {
      const std::string leaf = packedname(inname);
      const std::string packed = inname + ":" + printable(leaf);
      const std::string shown = mountedname(leaf);
      if (isresourcename(shown)) {
        ++searched.found;
        to_.found(packed, shown, in);
      } else {
        try {
          if (nested(in, packed, depth + 1, "") == Kind::other && endswith(shown, ".res")) {
            seen(packed);
          }
        } catch (const ReadError& x) {
          to_.failed(packed, x.what());
          return;
        }
      }
    }
    drain(in);
    if (!stream.damaged().empty()) to_.damaged(inname, stream.damaged());
  }

  // A file's data in an image: where it begins and how long it is, and
  // what it is called where it was used, else "".
  struct Placed {
    std::int64_t start;
    std::int64_t size;
    std::string inname;
  };

  // Tells of the damaged sectors of `raw`, the image `name`: in the file
  // of `placed` they fall in, where one was used, or in the image's
  // directory where they fall in no file.
  void damaged(const SectorLog* raw, const std::string& name, const std::vector<Placed>& placed) {
    if (raw == nullptr) return;
    for (const std::uint64_t sector : raw->repaired()) {
      to_.noted(name, "sector " + std::to_string(sector) +
                          " of the image was damaged and repaired by its error correction codes");
    }
    if (raw->repairedcount() > raw->repaired().size()) {
      to_.noted(name, std::to_string(raw->repairedcount() - raw->repaired().size()) +
                          " more damaged sectors of the image were repaired");
    }
    for (const SectorLog::Damage& d : raw->damaged()) {
      const auto first = static_cast<std::int64_t>(d.sector * kUserData);
      const std::int64_t last = first + static_cast<std::int64_t>(kUserData) - 1;
      const std::string sector =
          "sector " + std::to_string(d.sector) + " of the image is damaged (" + d.why + ")";
      const auto in = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) {
        return first < p.start + p.size && last >= p.start;
      });
      if (in == placed.end()) {
        to_.damaged(name, sector + ": its data, bytes " + std::to_string(first) + " to " +
                              std::to_string(last) + ", were read as zeros");
      } else if (!in->inname.empty()) {
        const std::int64_t from = std::max(first, in->start) - in->start;
        const std::int64_t to = std::min(last, in->start + in->size - 1) - in->start;
        to_.damagedbytes(in->inname, static_cast<std::uint64_t>(from),
                         static_cast<std::uint64_t>(to), sector);
      }
    }
    if (raw->damagedcount() > raw->damaged().size()) {
      to_.damaged(name, std::to_string(raw->damagedcount() - raw->damaged().size()) +
                            " more damaged sectors of the image were read as zeros");
    }
  }

  // The entry the reader is at, named `inname` and called `leaf`; false
  // where nothing in it was used.
  bool entry(ArchiveReader& reader, const std::string& inname, const std::string& leaf, int depth) {
    const std::string shownleaf = mountedname(leaf);
    ByteSource& data = reader.data();
    if (isresourcename(shownleaf)) {
      ++searched.found;
      to_.found(inname, shownleaf, data);
    } else {
      try {
        readinplace_ = false;
        const Content::Kind kind =
            nested(data, inname, depth + 1, "", [&reader] { return reader.stored(); });
        if (kind == Content::Kind::other) {
          if (endswith(shownleaf, ".res")) seen(inname);
          return false;
        }
        // What it held came from all of it: its checksum is checked too,
        // but for an entry read in place, whose unread bytes are left
        // unread (a film before the data).
        if (reader.damaged().empty() && !readinplace_) drain(data);
      } catch (const ReadError& x) {
        to_.failed(inname, x.what());
        return true;
      }
    }
    if (!reader.damaged().empty()) to_.damaged(inname, reader.damaged());
    return true;
  }

  // The resource files that are other names (hard links) of files in the
  // image or archive `name`: read again from its start (`again`), each under
  // its own name, in as many passes as one file has other names.
  void linked(const Reopen& again, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& links,
              bool compressed = false) {
    std::vector<bool> read(links.size(), false);
    try {
      for (bool more = true; more;) {
        more = false;
        const std::unique_ptr<ByteSource> in = again();
        if (!in) {
          for (std::size_t i = 0; i < links.size(); ++i) {
            if (read[i]) continue;
            to_.failed(links[i].first, "it is another name of " + printable(links[i].second) +
                                           ", which cannot be read again from here");
          }
          return;
        }
        ArchiveReader reader(*in, name, compressed);
        ArchiveReader::Entry e;
        while (reader.next(e)) {
          // One read of the data, for the first name that needs it.
          for (std::size_t i = 0; i < links.size(); ++i) {
            const auto& [inname, path] = links[i];
            if (e.path != path || read[i]) continue;
            read[i] = true;
            more = true;
            ++searched.found;
            to_.found(inname, mountedname(leafof(inname)), reader.data());
            if (!reader.damaged().empty()) to_.damaged(inname, reader.damaged());
            break;
          }
        }
        if (!more) break;
        more = std::find(read.begin(), read.end(), false) != read.end();
      }
    } catch (const ReadError& x) {
      to_.failed(name, x.what());
      return;
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (read[i]) continue;
      to_.failed(links[i].first, "it is another name of " + printable(links[i].second) +
                                     ", which is not in the archive");
    }
  }

  void cuesheet(const std::string& file, ByteSource& in) {
    std::string sheet;
    std::vector<std::uint8_t> block(4096);
    while (sheet.size() <= kMaxCueSheet) {
      const std::size_t n = in.read(block.data(), block.size());
      if (n == 0) break;
      sheet.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (sheet.size() > kMaxCueSheet) throw CueError("it is too long for a cue sheet");
    const DataTrack t = datatrack(sheet);
    // The image must sit beside its sheet: a name in a sheet chooses no
    // other place to read. Some tools write the whole path where the
    // image was made: its last part is looked for beside the sheet.
    std::string bin = t.file;
    const bool absolute =
        !bin.empty() &&
        (isseparator(bin[0]) || (bin.size() > 2 && bin[1] == ':' && isseparator(bin[2])));
    if (absolute && !leafof(bin).empty()) {
      to_.noted(file, "the image it names, " + printable(bin) +
                          ", is read from beside it: " + printable(leafof(bin)));
      bin = leafof(bin);
    }
    if (bin.find_first_of(kSeparators) != std::string::npos || bin == "." || bin == ".." ||
        (bin.size() > 1 && bin[1] == ':')) {
      throw CueError("the image it names (" + bin + ") is not in its own folder");
    }
    const std::string folder = folderof(file);
    if (!storage_.isregular(folder + bin) && !storage_.isspecial(folder + bin)) {
      // Named in another case than the file system has it (GAME.BIN, game.bin).
      const std::string other = storage_.incase(folder, bin);
      if (!other.empty()) bin = other;
    }
    std::unique_ptr<ByteSource> image = openbeside(folder + bin, "the image it names, ");
    skip(*image, t.start, file);
    if (t.sector == kRawSector) {
      RawSectors user(*image);
      archive(user, file, 1, false, &user);
    } else {
      archive(*image, file, 1, false);
    }
  }

  // The image that a descriptor `file` (CloneCD's, Alcohol's) goes with:
  // the file of its name with `extension`, beside it.
  void besides(const std::string& file, const std::string& extension, int depth) {
    const std::string image = besideit(file, extension);
    std::unique_ptr<ByteSource> in = openbeside(image, "its image, ");
    if (nested(*in, file, depth, "") == Content::Kind::other) {
      throw CueError("its image, " + image + ", holds no disc image kv1sndx reads");
    }
  }

  // The regular file `name`, for a sheet or descriptor, which calls it
  // `what` in its failures.
  std::unique_ptr<ByteSource> openbeside(const std::string& name, const std::string& what) {
    if (storage_.isspecial(name)) {
      throw CueError(what + name + ", is no regular file (a pipe or a device): not read");
    }
    try {
      return storage_.openin(name);
    } catch (const IoError& e) {
      throw CueError(what + name + ", cannot be read: " + e.what());
    }
  }

  // Passes over the first `n` bytes of `in`.
  static void skip(ByteSource& in, std::uint64_t n, const std::string& file) {
    if (n == 0 || in.seek(n)) return;
    std::vector<std::uint8_t> block(std::size_t{64} * 1024);
    while (n > 0) {
      const std::size_t got = in.read(block.data(), std::min<std::uint64_t>(n, block.size()));
      if (got == 0)
        throw CueError("its data track starts past the end of the image (" + file + ")");
      n -= got;
    }
  }

  FileTree& storage_;
  FoundResources& to_;
  bool readinplace_ = false;  // the last entry nested() read was read in place
};

}  // namespace

bool imagename(const std::string& leaf) {
  static const char* const kTails[] = {".iso", ".bin", ".img", ".cue", ".mdf", ".mds", ".nrg",
                                       ".ccd", ".cdi", ".chd", ".ecm", ".zip", ".7z",  ".rar",
                                       ".tar", ".gz",  ".xz",  ".bz2", ".zst"};
  return std::any_of(std::begin(kTails), std::end(kTails),
                     [&](const char* tail) { return endswith(leaf, tail); });
}

InputKind inputkind(FileTree& storage, const std::string& name) {
  if (!storage.isregular(name)) {
    return storage.isfolder(name) ? InputKind::folder : InputKind::resource;
  }
  try {
    const std::unique_ptr<ByteSource> in = storage.openin(name);
    Sniffed head(*in);
    const bool other = head.content().kind == Content::Kind::other && !zipbehind(head);
    return other ? InputKind::resource : InputKind::container;
  } catch (const IoError&) {
    return InputKind::resource;  // the run that opens it says why it cannot
  }
}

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
  if (leaf.size() != 11) return false;
  const std::string l = lower(leaf);
  const bool letters =
      std::all_of(l.begin(), l.begin() + 3, [](char c) { return c >= 'a' && c <= 'z'; });
  return letters && (l.compare(3, 8, "alog.res") == 0 || l.compare(3, 8, "bark.res") == 0);
}

bool holdsimage(ByteSource& in) {
  Sniffed head(in);
  const bool image = head.content().kind != Content::Kind::other || zipbehind(head);
  if (!in.seek(0)) throw ReadError("it cannot be read again from its start");
  return image;
}

class HeldInput::Head : public Sniffed {
 public:
  explicit Head(ByteSource& in) : Sniffed(in) {}
};

HeldInput::HeldInput(std::unique_ptr<ByteSource> in)
    : in_(std::move(in)), head_(std::make_unique<Head>(*in_)) {}

HeldInput::~HeldInput() = default;

InputKind HeldInput::kind() const {
  return head_->content().kind == Content::Kind::other ? InputKind::resource : InputKind::container;
}

std::string HeldInput::label() const {
  // The primary volume descriptor, sector 16, its label at byte 40.
  constexpr std::size_t kDescriptor = 16;
  constexpr std::size_t kLabel = 40;
  constexpr std::size_t kLabelSize = 32;
  const Content c = head_->content();
  const std::vector<std::uint8_t>& h = head_->head();
  std::uint64_t at = 0;
  if (c.kind == Content::Kind::iso) {
    at = c.start + kDescriptor * kUserData;
  } else if (c.kind == Content::Kind::rawsectors) {
    const std::uint64_t sector = c.start + kDescriptor * c.pitch;
    if (sector + kRawHeader > h.size()) return "";
    at = sector + (h[sector + kModeAt] == 2 ? kRawHeader + 8 : kRawHeader);
  } else {
    return "";
  }
  if (at + kLabel + kLabelSize > h.size() || h[at] != 1) return "";
  std::string label(h.begin() + static_cast<std::ptrdiff_t>(at + kLabel),
                    h.begin() + static_cast<std::ptrdiff_t>(at + kLabel + kLabelSize));
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  return label;
}

std::size_t HeldInput::read(std::uint8_t* p, std::size_t n) { return head_->read(p, n); }
std::int64_t HeldInput::length() { return head_->length(); }
bool HeldInput::seek(std::uint64_t offset) { return head_->seek(offset); }

Searched findresources(FileTree& storage, const std::string& file, InputKind kind,
                       FoundResources& to, ByteSource* opened) {
  Lookup s(storage, to);
  try {
    switch (kind) {
      case InputKind::folder:
        s.folder(file);
        break;
      case InputKind::container: {
        if (opened != nullptr) {
          s.nested(*opened, file, 1, "");  // no sheet of a pipe's names files beside it
          break;
        }
        std::unique_ptr<ByteSource> in = storage.openin(file);
        s.nested(*in, file, 1, file);
        break;
      }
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
