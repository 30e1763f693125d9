/*
 * Feeds libarchive from a ByteSource through two callbacks and hands each entry's data on as a
 * ByteSource again. next() reads a header and resets what is kept for each entry; data() then
 * pulls blocks on demand, and what its reads find out, such as damage or where the data starts, is
 * kept in the reader. stored() goes round libarchive and reads the same source directly. Both ways
 * therefore share one source offset: moved_ marks that position_ no longer holds, and the read
 * callback moves the source back before libarchive reads again.
 */
#include "archivereader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "naming.h"
#include "reasons.h"
#include "zipdirectory.h"

namespace kv1sndx {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

// The current entry's data, block by block as libarchive gives it.
class ArchiveReader::Data : public ByteSource {
 public:
  explicit Data(ArchiveReader& owner) : owner_(owner) {}

  // One Data object serves all entries, so next() has to clear it: bytes left over from an entry
  // read in part would otherwise come out as the start of the following one.
  void reset() {
    block_ = nullptr;
    left_ = 0;
    at_ = 0;
    holes_ = 0;
    ended_ = false;
  }

  // Hands on a gap before the block that follows it, as fetch() sets both at once. With at_ at 0,
  // a block of 512 bytes at offset 4096 gives 4096 zeros, then the 512 bytes, and leaves at_ at
  // 4608. The loop passes over empty blocks, so that for a nonzero n a return of 0 means the
  // entry's end.
  std::size_t read(std::uint8_t* p, std::size_t n) override {
    while (left_ == 0 && holes_ == 0 && !ended_) fetch();
    if (holes_ > 0) {  // a sparse entry's gap reads as zeros
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, holes_));
      std::memset(p, 0, take);
      holes_ -= take;
      return take;
    }
    const std::size_t take = std::min(n, left_);
    if (take > 0) std::memcpy(p, block_, take);
    block_ += take;
    left_ -= take;
    return take;
  }

 private:
  // Called only when both the block and the gap are used up, since it overwrites them. The buffer
  // stays libarchive's and holds until its next call on the archive.
  void fetch() {
    const void* buffer = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(owner_.a_, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) {
      ended_ = true;
      return;
    }
    // libarchive's codes fall as they get worse, so anything below ARCHIVE_WARN is a failure;
    // fail() does not return.
    if (r < ARCHIVE_WARN) owner_.fail();
    // The first warning of the data is kept, but it replaces one that came from the entry's
    // header.
    if (r == ARCHIVE_WARN && (owner_.damaged_.empty() || owner_.headerwarned_)) {
      owner_.headerwarned_ = false;
      // What libarchive says of a checksum that does not match; the
      // bytes are handed on all the same, as unzip and bsdtar keep them.
      owner_.damaged_ = worded(Reason(Why::checksumdiffers));
    }
    // A filter count of 1 means no compression, so libarchive's byte count is also an offset in
    // the source. A block at offset 2048 in the entry, met at 67584, gives a start of 65536.
    if (owner_.datastart_ < 0 &&
        (archive_format(owner_.a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660 &&
        archive_filter_count(owner_.a_) == 1) {
      // The block's bytes are not consumed yet: the reader's position is
      // where they begin.
      owner_.datastart_ = archive_filter_bytes(owner_.a_, 0) - offset;
    }
    // The gap is measured from the end of the block before, so this must come before at_ moves on.
    if (offset > at_) holes_ = static_cast<std::uint64_t>(offset - at_);
    at_ = offset + static_cast<la_int64_t>(size);
    block_ = static_cast<const std::uint8_t*>(buffer);
    left_ = size;
    // Gaps count as well, or a sparse entry could give zeros far beyond kMaxEntry.
    owner_.produced_ += size + holes_;
    if (owner_.produced_ > kMaxEntry) {
      throw SourceError(Reason(Why::unpackstoomuch, kMaxEntry >> 30));
    }
  }

  ArchiveReader& owner_;
  const std::uint8_t* block_ = nullptr;
  std::size_t left_ = 0;
  la_int64_t at_ = 0;
  std::uint64_t holes_ = 0;
  bool ended_ = false;
};

// What libarchive calls to read and move in the source.
struct Callbacks {
  static la_ssize_t read(struct archive* a, void* self, const void** buffer);
  static la_int64_t seek(struct archive* a, void* self, la_int64_t offset, int whence);
};

// Returns the bytes read, 0 at the end or -1 on failure, as libarchive expects. A ReadError is not
// let through libarchive's C code: its words wait in readfailure_, from where the constructor or
// fail() throws them.
la_ssize_t Callbacks::read(struct archive* /*a*/, void* self, const void** buffer) {
  auto& r = *static_cast<ArchiveReader*>(self);
  try {
    if (r.moved_ && !r.source_.seek(r.position_)) throw SourceError(Reason(Why::notagain));
    r.moved_ = false;
    const std::size_t got = r.source_.read(r.buffer_.data(), r.buffer_.size());
    r.position_ += got;
    r.atend_ = got == 0;
    *buffer = r.buffer_.data();
    return static_cast<la_ssize_t>(got);
  } catch (const ReadError& e) {
    r.readfailure_ = e.what();
    return -1;
  }
}

// Installed only where length_ is known, which SEEK_END relies on: with a length of 1000, an
// offset of -22 leads to 978. After a successful move the source stands at position_ again, so
// moved_ is cleared, and an end met earlier no longer counts as a sign of a cut archive.
la_int64_t Callbacks::seek(struct archive* /*a*/, void* self, la_int64_t offset, int whence) {
  auto& r = *static_cast<ArchiveReader*>(self);
  la_int64_t to = offset;
  if (whence == SEEK_CUR) to += static_cast<la_int64_t>(r.position_);
  if (whence == SEEK_END) to += r.length_;
  if (to < 0 || !r.source_.seek(static_cast<std::uint64_t>(to))) return ARCHIVE_FATAL;
  r.position_ = static_cast<std::uint64_t>(to);
  r.moved_ = false;
  r.atend_ = false;
  return to;
}

ArchiveReader::ArchiveReader(ByteSource& source, std::string name, bool compressed)
    : source_(source), name_(std::move(name)), buffer_(kBlock), raw_(compressed) {
  data_ = std::make_unique<Data>(*this);
  a_ = archive_read_new();
  if (a_ == nullptr) throw SourceError(Reason(Why::outofmemory));
  archive_read_support_format_iso9660(a_);
  archive_read_support_format_zip(a_);
  archive_read_support_format_7zip(a_);
  archive_read_support_format_rar(a_);
  archive_read_support_format_rar5(a_);
  archive_read_support_format_tar(a_);
  archive_read_support_format_cab(a_);
  if (compressed) {
    // A build without one of these compressors says so when it meets it.
    archive_read_support_filter_gzip(a_);
    archive_read_support_filter_xz(a_);
    archive_read_support_filter_lzma(a_);
    archive_read_support_filter_lzip(a_);
    archive_read_support_filter_bzip2(a_);
    archive_read_support_filter_zstd(a_);
    // The raw format accepts any bytes at the lowest priority, so it is offered only where a bare
    // compressed file is expected; elsewhere it would hide that a format is unknown.
    archive_read_support_format_raw(a_);
  }
  archive_read_set_callback_data(a_, this);
  archive_read_set_read_callback(a_, Callbacks::read);
  length_ = source_.length();
  if (length_ >= 0) archive_read_set_seek_callback(a_, Callbacks::seek);
  if (archive_read_open1(a_) != ARCHIVE_OK) {
    // Copied before the archive is freed, as libarchive's message goes with it. The destructor
    // does not run when a constructor throws, so a_ has to be freed here.
    const std::string why = !readfailure_.empty() ? readfailure_ : said();
    const bool unknown = why.rfind("Unrecognized archive format", 0) == 0;
    archive_read_free(a_);
    a_ = nullptr;
    // Told before a cut: looking for the format can reach the end of a short file that lacks
    // nothing.
    if (unknown) throw SourceError(Reason(Why::unknownformat));
    if (readfailure_.empty() && atend_) throw SourceError(Reason(Why::cut));
    if (why.empty()) throw SourceError(Reason(Why::nothingread));
    throw ReadError(why);
  }
}

ByteSource& ArchiveReader::data() { return *data_; }

// A stored entry's bytes, read from the archive's own source.
class ArchiveReader::Stored : public ByteSource {
 public:
  Stored(ArchiveReader& owner, std::uint64_t start, std::uint64_t size)
      : owner_(owner), start_(start), size_(size) {}
  // Moves the source on every call, because libarchive may have read from it since the last one.
  // No bytes before size_ is reached means that the archive was cut.
  std::size_t read(std::uint8_t* p, std::size_t n) override {
    if (at_ >= size_) return 0;
    owner_.moved_ = true;  // libarchive's next read moves it back first
    if (!owner_.source_.seek(start_ + at_)) throw SourceError(Reason(Why::notagain));
    const std::size_t got =
        owner_.source_.read(p, static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - at_)));
    if (got == 0) throw SourceError(Reason(Why::cut));
    at_ += got;
    return got;
  }
  std::int64_t length() override { return static_cast<std::int64_t>(size_); }
  // Takes any offset; one at or past size_ makes the next read return 0.
  bool seek(std::uint64_t offset) override {
    at_ = offset;
    return true;
  }

 private:
  ArchiveReader& owner_;
  std::uint64_t start_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

std::unique_ptr<ByteSource> ArchiveReader::stored() {
  if ((archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP || length_ < 0 ||
      encrypted_) {
    return nullptr;
  }
  moved_ = true;  // libarchive's next read moves the source back first
  // The directory is read once for the archive. If that fails it stays empty, so that every later
  // call finds no place and the entry is read through data().
  if (!listed_) {
    listed_ = true;
    try {
      directory_ = zipdirectory(source_);
    } catch (const ReadError&) {
      directory_ = {};
    }
  }
  if (directory_.twodirectories) {
    throw SourceError(Reason(Why::twodirectories));
  }
  const auto it = std::find_if(directory_.places.begin(), directory_.places.end(),
                               [&](const ZipPlace& p) { return p.name == entrypath_; });
  // Method 0 is zip's plain storage, and bit 0 of the flags marks encryption; only bytes kept as
  // they are can be read in place.
  if (it == directory_.places.end() || it->method != 0 || (it->flags & 1) != 0) return nullptr;
  try {
    const std::int64_t start = zipdatastart(source_, *it, directory_.shift);
    if (start < 0) return nullptr;
    return std::make_unique<Stored>(*this, static_cast<std::uint64_t>(start), it->size);
  } catch (const ReadError&) {
    return nullptr;
  }
}

bool zipbehind(ByteSource& in) {
  if (in.length() < 0) return false;
  const ZipDirectory d = zipdirectory(in);
  const bool zip = !d.places.empty() && zipdatastart(in, d.places.front(), d.shift) >= 0;
  // The move comes first in the condition, so that the source goes back to its start even when no
  // zip was found.
  return in.seek(0) && zip;
}

ArchiveReader::~ArchiveReader() {
  if (a_ != nullptr) archive_read_free(a_);
}

// The source's own reason goes before libarchive's, which would only describe what followed from
// it.
void ArchiveReader::fail() {
  if (readfailure_.empty() && atend_) {
    // Whatever libarchive calls it, the archive stopped before its end.
    throw SourceError(Reason(Why::cut));
  }
  const std::string why = !readfailure_.empty() ? readfailure_ : said();
  if (why.empty()) throw SourceError(Reason(Why::damagedorcut));
  throw ReadError(why);
}

std::string ArchiveReader::said() const {
  const char* said = archive_error_string(a_);
  return said != nullptr ? said : "";
}

// Fills every field of `e`, so a caller can use one Entry for the whole walk.
bool ArchiveReader::next(Entry& e) {
  struct archive_entry* entry = nullptr;
  int r = 0;
  while ((r = archive_read_next_header(a_, &entry)) == ARCHIVE_RETRY) {
    // A header that does not check (a tar's checksum): libarchive goes on
    // at the next one it can read, and what the bad one began is lost.
    if (lost_.empty()) lost_ = worded(Reason(Why::headerlost, "", said()));
  }
  if (r == ARCHIVE_EOF) return false;
  if (r < ARCHIVE_WARN) fail();
  const std::string warned =
      r == ARCHIVE_WARN ? worded(Reason(Why::headernotwhole, "", said())) : "";
  // The UTF-8 form is null where the name cannot be converted; the name as stored is then taken.
  const char* path = archive_entry_pathname_utf8(entry);
  if (path == nullptr) path = archive_entry_pathname(entry);
  e.path = path != nullptr ? path : "";
  if (raw_ && archive_format(a_) == ARCHIVE_FORMAT_RAW) {
    // What the compressor packed, named as the file is without its
    // compressor's extension (game.iso.gz: game.iso).
    e.path = packedname(name_);
  }
  e.file = archive_entry_filetype(entry) == AE_IFREG;
  e.encrypted = archive_entry_is_data_encrypted(entry) != 0;
  // Keeps the archive's own name, not e.path, because stored() looks it up in the zip directory.
  entrypath_ = path != nullptr ? path : "";
  encrypted_ = e.encrypted;
  const char* link = archive_entry_hardlink_utf8(entry);
  if (link == nullptr) link = archive_entry_hardlink(entry);
  e.hardlink = link != nullptr ? link : "";
  // A hard link's header may carry no file type, yet it stands for a file and must not be passed
  // over as something else.
  if (!e.hardlink.empty()) e.file = true;
  const char* target = archive_entry_symlink_utf8(entry);
  if (target == nullptr) target = archive_entry_symlink(entry);
  e.symlink = archive_entry_filetype(entry) == AE_IFLNK && target != nullptr ? target : "";
  data_->reset();
  datastart_ = -1;
  size_ = archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : -1;
  produced_ = 0;
  damaged_.clear();
  // What a header's warning says, where its data's check says nothing more.
  headerwarned_ = !warned.empty();
  if (headerwarned_) {
    damaged_ = worded(Reason(Why::entrydamaged, "", warned));
  }
  return true;
}

}  // namespace kv1sndx
