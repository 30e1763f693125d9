// Archives and disc images (zip, 7z, rar, tar, cab, ISO 9660, and any of
// them compressed by gzip, xz, bzip2, zstd or lzma) read through libarchive from
// a byte source of the tool's own, so that one can sit inside another and
// every layer streams: nothing is unpacked to disk.
#ifndef KV1SNDX_ARCHIVEREADER_H
#define KV1SNDX_ARCHIVEREADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "streams.h"
#include "zipdirectory.h"

struct archive;

namespace kv1sndx {

// The most data one entry may unpack to: more than any disc holds (a
// dual-layer DVD holds 7.96 GiB). An entry that goes beyond is given up as
// a zip bomb; a real image, however much of it is zeros, never does.
constexpr std::uint64_t kMaxEntry = std::uint64_t{9} << 30;

// Whether `in`, which tells nothing by its first bytes, is a zip behind a
// prefix of its own (a self-extracting archive): the end of a zip's
// central directory at its end, naming entries that are there. It is
// moved back to its start after. (False in a build without libarchive.)
bool zipbehind(ByteSource& in);

class ArchiveReader {
 public:
  // Reads the archive from `source`, which outlives it; where the source
  // can seek (a regular file), formats that must (7z) can be read too.
  // `name` is what failures call it. Throws ReadError where it is no
  // archive or image the tool reads.
  // `compressed` says that the source may be a file of no archive format
  // in a compression format alone (game.iso.gz): read as one entry then.
  ArchiveReader(ByteSource& source, std::string name, bool compressed = false);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ArchiveReader(ArchiveReader&&) = delete;
  ArchiveReader& operator=(ArchiveReader&&) = delete;

  struct Entry {
    std::string path;        // as the archive names it, '/' between folders
    bool file = false;       // a regular file, which has data
    std::string hardlink;    // the path of the file it is another name of, or ""
    std::string symlink;     // where a symbolic link points, or ""
    bool encrypted = false;  // its data cannot be read without a password
  };
  // Moves on to the next entry: false after the last. Throws ReadError.
  bool next(Entry& e);
  // The data of the entry next() moved to, until the next call of next().
  ByteSource& data();
  // The data of the entry next() moved to, as a source that can move to any
  // offset in it, where the archive keeps it as it is (a zip entry stored,
  // not compressed or encrypted) and can itself be moved in; else nullptr.
  // Until the next call of next(). It reads the archive's own source: its
  // bytes go through no checksum (data() still checks them).
  std::unique_ptr<ByteSource> stored();

  // Where the entry's data begins in what the reader reads, where the
  // format keeps it in one piece there (ISO 9660), once some of it was
  // read; else -1. And the entry's size, or -1.
  std::int64_t datastart() const { return datastart_; }
  std::int64_t size() const { return size_; }
  // Why the data read of the entry so far is not what was packed (its
  // checksum does not match), or "".
  const std::string& damaged() const { return damaged_; }
  // Why entries of the archive may be missing (a header that does not
  // check, passed over to the next), or "".
  const std::string& lost() const { return lost_; }

 private:
  class Data;
  friend class Data;
  class Stored;
  friend class Stored;
  friend struct Callbacks;
  // Throws why the archive cannot be read on: the source's own reason,
  // libarchive's, or that it ends early.
  [[noreturn]] void fail();
  // libarchive's words for what it met last, or "".
  std::string said() const;

  ByteSource& source_;
  std::string name_;
  struct archive* a_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t position_ = 0;  // the source's offset
  std::uint64_t produced_ = 0;  // bytes of the entry's data handed on
  std::int64_t length_ = -1;    // the source's length, where it can seek
  std::string readfailure_;     // the source's own reason, where it failed
  std::string damaged_;         // see damaged()
  std::string lost_;            // see lost()
  bool headerwarned_ = false;   // damaged_ is what the entry's header said
  bool atend_ = false;          // the last read of the source found its end
  bool moved_ = false;          // the source was moved from position_ (by stored())
  std::string entrypath_;       // the entry next() moved to, as the archive names it
  bool encrypted_ = false;      // and whether it is encrypted
  bool listed_ = false;         // directory_ was read
  ZipDirectory directory_;
  bool raw_ = false;  // one entry of no archive format, compressed
  std::int64_t datastart_ = -1;
  std::int64_t size_ = -1;
  std::unique_ptr<Data> data_;
};

}  // namespace kv1sndx

#endif
