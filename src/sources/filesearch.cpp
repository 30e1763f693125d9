/*
 * Tells what a layer of data is by its content and sends it to the reader for that kind. Images
 * and archives go to archive(), compressed streams to compressed(), and an ECM image back into
 * searchlayer() one level deeper. Results and damage are reported through to_, while counts gather
 * in searched. Checksums sit at the end of a stream, so ECM and compressed streams are drained
 * before their damage is asked for.
 */
#include "filesearch.h"

#include "ecm.h"
#include "naming.h"
#include "reasons.h"
#include "searchnames.h"
#include "sectordamage.h"

namespace kv1sndx {

Content::Kind FileSearch::searchlayer(
    ByteSource& data, const std::string& inname, int depth, const std::string& ondisk,
    const std::function<std::unique_ptr<ByteSource>()>& seekable) {
  using Kind = Content::Kind;
  Sniffed in(data);
  const Content c = in.content();
  // The kind returned tells the caller whether the data was recognised: besides() throws on
  // `other`, and compressed() uses it to note a stray ".res" file.
  if (c.kind == Kind::other) {
    if (!zipbehind(in)) return c.kind;
    archive(in, inname, depth, false);
    return Kind::archive;
  }
  // Checked after plain files have returned, so at depth 5 only a further image, archive or other
  // known layer is refused. A file on disk is exempt.
  if (depth > kMaxDepth && ondisk.empty()) {
    throw SourceError(Reason(Why::nestedtoodeep, kMaxDepth));
  }
  // An image that an archive stores as it is, read in place: its reader
  // moves to what it needs instead of reading everything before it.
  std::unique_ptr<ByteSource> direct;
  // A negative length marks a source that cannot move. Where seekable() gives nothing either, the
  // image is read in sequence from `in`.
  if ((c.kind == Kind::iso || c.kind == Kind::rawsectors) && in.length() < 0 && seekable) {
    direct = seekable();
  }
  ByteSource& whole = direct ? *direct : static_cast<ByteSource&>(in);
  switch (c.kind) {
    case Kind::rawsectors: {
      Skipped image(whole, c.start);
      RawSectors user(image, c.pitch);
      // Compared after the search, to tell whether this image itself added a resource file.
      const std::uint64_t before = searched.found;
      try {
        archive(user, inname, depth, false, &user);
        const std::uint64_t first = firstsector(in.head(), c.start);
        // Kept only where the image gave nothing, and only for the first such image.
        if (searched.found == before && first > 0 && searched.latesession == 0) {
          searched.latesession = first;
        }
      } catch (const ReadError& e) {
        const std::uint64_t first = firstsector(in.head(), c.start);
        // With no late first sector to blame, the error goes on unchanged; otherwise it is thrown
        // again with that sector's number.
        if (first == 0) throw;
        throw SourceError(Reason(Why::latesession, e.what(), first));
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
      // This format's reader must move about, so a source that cannot is swapped for a stored copy
      // that can. Without one the search fails, worded for a pipe at depth 1 and for a nested
      // archive below that.
      if (c.seeks && in.length() < 0) {
        const std::unique_ptr<ByteSource> stored = seekable ? seekable() : nullptr;
        if (!stored && depth == 1) {
          throw SourceError(Reason(Why::sevenzpipe));
        }
        if (!stored) {
          throw SourceError(Reason(Why::sevenzinside));
        }
        archive(*stored, inname, depth, false);
        // Set here because `direct` is filled only for images.
        readinplace_ = true;
        break;
      }
      archive(in, inname, depth, false);
      break;
    case Kind::compressed: {
      const std::unique_ptr<Unpacked> own = unpacked(in, c.compression);
      if (own) {
        // Gets `in` as well as the decoder, so that the stream can be unpacked a second time.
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
      // Takes the signature off first, since EcmSource expects what follows it.
      if (in.read(signature, 4) != 4) throw SourceError(Reason(Why::ecmsignaturecut));
      EcmSource image(in);
      searchlayer(image, inname, depth + 1, "");  // a layer like any other
      drain(image);                               // to its checksum, at its end
      if (image.damaged()) {
        to_.damaged(inname, worded(Reason(Why::unpackeddiffers)));
      }
      break;
    }
    case Kind::chd: {
      // What to type, quoted as a shell needs; chdman reads a file of
      // its own only, not one inside an archive.
      const std::string leaf = leafof(ondisk.empty() ? packedleaf(inname) : ondisk);
      const std::string convert =
          "chdman extractcd -i " + shellquoted(leaf) + " -o " + shellquoted(besideit(leaf, ".cue"));
      if (!ondisk.empty()) {
        throw SourceError(Reason(Why::chd, "", convert));
      }
      throw SourceError(Reason(Why::chdinside, "", convert));
    }
    case Kind::other:
      break;
  }
  // Reached only when the search did not throw.
  if (direct) readinplace_ = true;
  return c.kind;
}

void FileSearch::compressed(ByteSource& source, Unpacked& stream, Compression how,
                            const std::string& inname, int depth) {
  using Kind = Content::Kind;
  Sniffed in(stream);
  const Content c = in.content();
  // These are listed under the stream's own name. An archive that needs to move, or an ISO that
  // starts further in, is treated as one packed file below.
  if ((c.kind == Kind::archive && !c.seeks) || (c.kind == Kind::iso && c.start == 0)) {
    // Read again, for its hard links, by unpacking it again.
    std::unique_ptr<Unpacked> fresh;
    const Reopen again = [&]() -> std::unique_ptr<ByteSource> {
      // A source that cannot go back, such as a pipe, gives no second pass.
      if (!source.seek(0)) return nullptr;
      fresh = unpacked(source, how);
      return std::make_unique<Borrowed>(*fresh);
    };
    archive(in, inname, depth, false, nullptr, again);
  } else {
    const std::string leaf = packedname(inname);
    const std::string packed = inname + ":" + printable(leaf);
    const std::string shown = mountedname(leaf);
    // A name that is already a resource file's is handed over without looking inside.
    if (isresourcename(shown)) {
      ++searched.found;
      to_.found(packed, shown, in);
    } else {
      try {
        if (searchlayer(in, packed, depth + 1, "") == Kind::other && endswith(shown, ".res")) {
          seen(packed);
        }
      } catch (const ReadError& x) {
        // The failure is put down to the packed file and the search goes on. The stream is not
        // drained, as reading it has just failed.
        to_.failed(packed, x.what());
        return;
      }
    }
  }
  // The search may stop before the end of the stream, and the checksum is compared only there.
  drain(in);
  if (!stream.damaged().empty()) to_.damaged(inname, stream.damaged());
}

}  // namespace kv1sndx
