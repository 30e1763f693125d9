// Archives and disc images (zip, 7z, ISO 9660) read through libarchive from
// a byte source of the tool's own, so that one can sit inside another and
// every layer streams: nothing is unpacked to disk.
#ifndef KV1SNDX_ARCHIVEREADER_H
#define KV1SNDX_ARCHIVEREADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "streams.h"

struct archive;

namespace kv1sndx {

// Where an archive may expand its data the most, against the bytes it
// reads: an entry that goes beyond is given up as a zip bomb.
constexpr std::uint64_t kMaxExpansion = 100;
constexpr std::uint64_t kExpansionFloor = std::uint64_t{64} << 20;

class ArchiveReader {
 public:
  // Reads the archive from `source`, which outlives it; where the source
  // can seek (a regular file), formats that must (7z) can be read too.
  // `name` is what failures call it. Throws ReadError where it is no
  // archive or image the tool reads.
  ArchiveReader(ByteSource& source, std::string name);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ArchiveReader(ArchiveReader&&) = delete;
  ArchiveReader& operator=(ArchiveReader&&) = delete;

  struct Entry {
    std::string path;   // as the archive names it, '/' between folders
    bool file = false;  // a regular file, which has data
  };
  // Moves on to the next entry: false after the last. Throws ReadError.
  bool next(Entry& e);
  // The data of the entry next() moved to, until the next call of next().
  ByteSource& data();

 private:
  class Data;
  friend class Data;
  friend struct Callbacks;
  [[noreturn]] void fail(const std::string& what);

  ByteSource& source_;
  std::string name_;
  struct archive* a_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t consumed_ = 0;  // bytes read from the source
  std::uint64_t position_ = 0;  // the source's offset
  std::uint64_t produced_ = 0;  // bytes of entry data handed on
  std::int64_t length_ = -1;    // the source's length, where it can seek
  std::string readfailure_;     // the source's own reason, where it failed
  std::unique_ptr<Data> data_;
};

}  // namespace kv1sndx

#endif
