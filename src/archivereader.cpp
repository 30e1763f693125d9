/*
 * Walks the entries of an archive or disc image through libarchive and hands each entry's data on
 * as a byte stream. Control runs both ways: next() and the data stream call into libarchive, which
 * calls back into Callbacks to read or move the source. The callbacks leave the source's position,
 * its end and its failure text in the reader, where fail() and the constructor turn them into a
 * ReadError. One Data object serves each entry in turn, so next() has to come before its bytes are
 * read.
 */
#include "archivereader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kv1sndx {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

// The current entry's data, block by block as libarchive gives it.
class ArchiveReader::Data : public ByteSource {
 public:
  explicit Data(ArchiveReader& owner) : owner_(owner) {}

  void reset() {
    block_ = nullptr;
    left_ = 0;
    at_ = 0;
    holes_ = 0;
    ended_ = false;
  }

  // May return fewer than `n` bytes: one call serves either a gap or a block, never both. The loop
  // passes over empty blocks, so for a nonzero `n`, 0 means the entry has ended.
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
  void fetch() {
    const void* buffer = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(owner_.a_, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) {
      ended_ = true;
      return;
    }
    // ARCHIVE_WARN still delivers a block; only the codes below it, failed and fatal, end the
    // read.
    if (r < ARCHIVE_WARN) owner_.fail("");
    if (r == ARCHIVE_WARN && owner_.damaged_.empty()) {
      // What libarchive says of a checksum that does not match; the
      // bytes are handed on all the same, as unzip and bsdtar keep them.
      owner_.damaged_ = "damaged: its checksum does not match; its sounds may hold wrong bytes";
    }
    // Set once per entry. With a single filter nothing is decompressed on the way, so libarchive's
    // byte count is an offset in the image itself; taking off the block's offset in the entry
    // gives the entry's start: 61440 - 8192 = 53248.
    if (owner_.datastart_ < 0 &&
        (archive_format(owner_.a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660 &&
        archive_filter_count(owner_.a_) == 1) {
      // The block's bytes are not consumed yet: the reader's position is
      // where they begin.
      owner_.datastart_ = archive_filter_bytes(owner_.a_, 0) - offset;
    }
    // The gap comes before the block's bytes. With at_ 4096, a block of 512 bytes at 10240 leaves
    // 6144 zeros to hand out first, and at_ becomes 10752.
    if (offset > at_) holes_ = static_cast<std::uint64_t>(offset - at_);
    at_ = offset + static_cast<la_int64_t>(size);
    // Borrowed from libarchive and good only until its next read, which is why read() fetches
    // again only when left_ is 0.
    block_ = static_cast<const std::uint8_t*>(buffer);
    left_ = size;
    // Gaps count too, since a few packed bytes can stand for a huge one.
    owner_.produced_ += size + holes_;
    if (owner_.produced_ > kMaxEntry) {
      throw ReadError("it unpacks to more than " + std::to_string(kMaxEntry >> 30) +
                      " GiB, more than any disc holds: not read further");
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

la_ssize_t Callbacks::read(struct archive* /*a*/, void* self, const void** buffer) {
  auto& r = *static_cast<ArchiveReader*>(self);
  try {
    const std::size_t got = r.source_.read(r.buffer_.data(), r.buffer_.size());
    r.position_ += got;
    r.atend_ = got == 0;
    *buffer = r.buffer_.data();
    return static_cast<la_ssize_t>(got);
  } catch (const ReadError& e) {
    // An exception must not unwind through libarchive's C frames, so its text is kept here and -1
    // reports the failure.
    r.readfailure_ = e.what();
    return -1;
  }
}

la_int64_t Callbacks::seek(struct archive* /*a*/, void* self, la_int64_t offset, int whence) {
  auto& r = *static_cast<ArchiveReader*>(self);
  // SEEK_SET needs no adjustment. From the end, a length of 1000 and an offset of -22 give 978.
  la_int64_t to = offset;
  if (whence == SEEK_CUR) to += static_cast<la_int64_t>(r.position_);
  if (whence == SEEK_END) to += r.length_;
  if (to < 0 || !r.source_.seek(static_cast<std::uint64_t>(to))) return ARCHIVE_FATAL;
  r.position_ = static_cast<std::uint64_t>(to);
  // Formats that look at the end of the source first would otherwise leave this set, and a later
  // failure would pass for a cut-off file.
  r.atend_ = false;
  return to;
}

ArchiveReader::ArchiveReader(ByteSource& source, std::string name, bool compressed)
    : source_(source), name_(std::move(name)), buffer_(kBlock), raw_(compressed) {
  data_ = std::make_unique<Data>(*this);
  a_ = archive_read_new();
  if (a_ == nullptr) throw ReadError("out of memory");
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
    // Raw takes almost any stream as a single entry, so it is offered only for compressed input,
    // where the packed file need not be an archive.
    archive_read_support_format_raw(a_);
  }
  archive_read_set_callback_data(a_, this);
  archive_read_set_read_callback(a_, Callbacks::read);
  length_ = source_.length();
  // Callbacks::seek counts on a known length for SEEK_END.
  if (length_ >= 0) archive_read_set_seek_callback(a_, Callbacks::seek);
  if (archive_read_open1(a_) != ARCHIVE_OK) {
    const char* said = archive_error_string(a_);
    std::string why = !readfailure_.empty() ? readfailure_ : said != nullptr ? said : "";
    const bool unknown = why.rfind("Unrecognized archive format", 0) == 0;
    // A short file of some other kind is also read to its end while libarchive tries the formats,
    // so reaching the end hints at a cut-off only where the format was recognized.
    if (readfailure_.empty() && atend_ && !unknown) {
      why = "it ends early: it may be an incomplete download";
    }
    if (unknown) why = "what it holds is no disc image or archive kv1sndx reads";
    // The destructor does not run when a constructor throws, so the handle is freed here; `why`
    // already holds its own copy of libarchive's text.
    archive_read_free(a_);
    a_ = nullptr;
    throw ReadError(why.empty() ? "it is no archive or disc image the tool reads" : why);
  }
}

ByteSource& ArchiveReader::data() { return *data_; }

ArchiveReader::~ArchiveReader() {
  if (a_ != nullptr) archive_read_free(a_);
}

// Never returns. The source's own failure outranks libarchive's message, which is only its
// consequence; `what` serves where neither said anything.
void ArchiveReader::fail(const std::string& what) {
  if (readfailure_.empty() && atend_) {
    // Whatever libarchive calls it, the archive stopped before its end.
    throw ReadError("it ends early: it may be an incomplete download");
  }
  const char* said = archive_error_string(a_);
  std::string why = !readfailure_.empty() ? readfailure_ : said != nullptr ? said : what;
  if (why.empty()) why = "it is damaged or cut short: it may be an incomplete download";
  throw ReadError(why);
}

bool ArchiveReader::next(Entry& e) {
  struct archive_entry* entry = nullptr;
  const int r = archive_read_next_header(a_, &entry);
  if (r == ARCHIVE_EOF) return false;
  if (r < ARCHIVE_WARN) fail("");
  const char* path = archive_entry_pathname_utf8(entry);
  // The UTF-8 form is null where the name cannot be converted; the name as stored is then used.
  if (path == nullptr) path = archive_entry_pathname(entry);
  e.path = path != nullptr ? path : "";
  if (raw_ && archive_format(a_) == ARCHIVE_FORMAT_RAW) {
    // What the compressor packed, named as the file is without its
    // compressor's extension (game.iso.gz: game.iso).
    const std::size_t slash = name_.find_last_of("/\\:");
    e.path = name_.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = e.path.rfind('.');
    // A leading dot is no extension: ".gz" keeps its name.
    if (dot != std::string::npos && dot > 0) e.path.erase(dot);
  }
  e.file = archive_entry_filetype(entry) == AE_IFREG;
  e.encrypted = archive_entry_is_data_encrypted(entry) != 0;
  const char* link = archive_entry_hardlink_utf8(entry);
  if (link == nullptr) link = archive_entry_hardlink(entry);
  e.hardlink = link != nullptr ? link : "";
  // A hard link counts as a file whatever type its header gives.
  if (!e.hardlink.empty()) e.file = true;
  // What the last entry left, including an unread block or a damage note, must not carry over into
  // this one.
  data_->reset();
  datastart_ = -1;
  size_ = archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : -1;
  produced_ = 0;
  damaged_.clear();
  return true;
}

}  // namespace kv1sndx
