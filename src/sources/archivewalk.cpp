/*
 * Walks the entries of an archive, hands resource files to to_ and searches the others as layers
 * of their own, which may be archives again. An archive that can be moved back is first listed
 * once for gamecopies(), then read for its data. Hard links are gathered on the way and read
 * afterwards in further passes by linked(), since their data came under another name. Read errors
 * end up as reports to to_.
 */
#include <algorithm>

#include "filesearch.h"
#include "gamecopies.h"
#include "naming.h"
#include "reasons.h"
#include "searchnames.h"
#include "sectordamage.h"

namespace kv1sndx {

void FileSearch::archive(ByteSource& in, const std::string& name, int depth, bool compressed,
                         const SectorLog* raw, const Reopen& again) {
  std::vector<std::pair<std::string, std::string>> links;  // (inname, path) of hard links
  std::vector<Placed> placed;
  std::uint64_t encrypted = 0;
  // The move to the start is also the test whether the source can be read twice; one that cannot
  // goes without the listing.
  if (!compressed && in.seek(0)) {
    gamecopies(in, name);
    if (!in.seek(0)) {
      to_.failed(name, worded(Reason(Why::notagain)));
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
        // Told before returning, so that damage in the entries placed so far is still reported
        // when the archive breaks off.
        telldamage(to_, raw, name, placed);
        to_.failed(name, x.what());
        return;
      }
      // Links are not followed; only one whose own name is a resource's is worth telling.
      if (!e.symlink.empty() && isresourcename(mountedname(leafof(e.path)))) {
        to_.failed(name + ":" + printable(e.path),
                   worded(Reason(Why::symlink, printable(e.symlink))));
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
      // datastart() is known only once some data was read, so this has to follow entry(). An entry
      // of no use is placed too, with an empty name.
      if (raw != nullptr && reader.datastart() >= 0 && reader.size() > 0) {
        placed.push_back({reader.datastart(), reader.size(), used ? inname : ""});
      }
    }
    if (!reader.lost().empty()) {
      to_.damaged(name, worded(Reason(Why::entrylost, "", reader.lost())));
    }
  }
  telldamage(to_, raw, name, placed);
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
    // With no way to open the source anew, each pass moves `in` back to its start. Where that
    // fails the null pointer makes linked() report each link as unreadable.
    linked(
        [&in]() -> std::unique_ptr<ByteSource> {
          if (!in.seek(0)) return nullptr;
          return std::make_unique<Borrowed>(in);
        },
        name, links, compressed);
  }
}

void FileSearch::gamecopies(ByteSource& in, const std::string& name) {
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
  // Added after all the files, wherever the links stood in the archive.
  for (const std::string& path : links) {
    copies.add(name + ":" + printable(path), mountedname(leafof(path)), atgamepath(path));
  }
  copies.tell(to_);
}

// Returns false only where the content is of no known kind; a resource, a searched layer and a
// failed read all count as used.
bool FileSearch::entry(ArchiveReader& reader, const std::string& inname, const std::string& leaf,
                       int depth) {
  const std::string shownleaf = mountedname(leaf);
  ByteSource& data = reader.data();
  if (isresourcename(shownleaf)) {
    ++searched.found;
    to_.found(inname, shownleaf, data);
  } else {
    try {
      // Cleared for each entry, or a value left by an earlier one would keep this one from being
      // drained.
      readinplace_ = false;
      const Content::Kind kind =
          searchlayer(data, inname, depth + 1, "", [&reader] { return reader.stored(); });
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
  // Asked last, because a checksum that differs shows only while the data is read.
  if (!reader.damaged().empty()) to_.damaged(inname, reader.damaged());
  return true;
}

// An entry's data can be read once in a pass, so each pass serves one name per entry. If two links
// name x.res, the first pass reads it for the first link and the second pass for the other. A link
// whose path never turns up does not keep the loop going: a pass that reads nothing ends it, and
// the link is reported as missing.
void FileSearch::linked(const Reopen& again, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& links,
                        bool compressed) {
  std::vector<bool> read(links.size(), false);
  try {
    for (bool more = true; more;) {
      more = false;
      const std::unique_ptr<ByteSource> in = again();
      if (!in) {
        for (std::size_t i = 0; i < links.size(); ++i) {
          if (read[i]) continue;
          to_.failed(links[i].first,
                     worded(Reason(Why::linkunreadable, printable(links[i].second))));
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
      // Another pass is needed only while some link is unread.
      more = std::find(read.begin(), read.end(), false) != read.end();
    }
  } catch (const ReadError& x) {
    to_.failed(name, x.what());
    // The archive was not read to its end, so the links left cannot be called missing.
    return;
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (read[i]) continue;
    to_.failed(links[i].first, worded(Reason(Why::linkmissing, printable(links[i].second))));
  }
}

}  // namespace kv1sndx
