#include "zipdirectory.h"

#include <algorithm>

#include "byteorder.h"

namespace kv1sndx {

namespace {

// The records of a zip, as PKWARE's APPNOTE.TXT lays them out: their
// signatures, their fixed sizes, and the offsets of the fields read here.
constexpr std::uint32_t kEndSignature = 0x06054B50;  // end of central directory (4.3.16)
constexpr std::size_t kEndRecord = 22;               // less its comment
constexpr std::size_t kEndDisk = 4;                  // this disk's number
constexpr std::size_t kEndDirectoryDisk = 6;         // the directory's first disk
constexpr std::size_t kEndEntriesHere = 8;           // entries on this disk
constexpr std::size_t kEndEntries = 10;              // entries in all
constexpr std::size_t kEndSize = 12;                 // the directory's size
constexpr std::size_t kEndOffset = 16;               // and where it begins
constexpr std::size_t kEndComment = 20;              // the comment's length
constexpr std::size_t kMaxComment = 0xFFFF;

constexpr std::uint32_t kLocatorSignature = 0x07064B50;  // zip64 end locator (4.3.15)
constexpr std::size_t kLocator = 20;
constexpr std::size_t kLocatorRecord = 8;              // where the zip64 record begins
constexpr std::uint32_t kEnd64Signature = 0x06064B50;  // zip64 end of central directory (4.3.14)
constexpr std::size_t kEnd64Record = 56;
constexpr std::size_t kEnd64Size = 40;
constexpr std::size_t kEnd64Offset = 48;

constexpr std::uint32_t kCentralSignature = 0x02014B50;  // central directory header (4.3.12)
constexpr std::size_t kCentral = 46;                     // less its name, extra field, comment
constexpr std::size_t kCentralFlags = 8;
constexpr std::size_t kCentralMethod = 10;
constexpr std::size_t kCentralCompressed = 20;
constexpr std::size_t kCentralUncompressed = 24;
constexpr std::size_t kCentralName = 28;  // the lengths of the name, extra field, comment
constexpr std::size_t kCentralExtra = 30;
constexpr std::size_t kCentralComment = 32;
constexpr std::size_t kCentralHeader = 42;      // where the local header begins
constexpr std::uint16_t kZip64Extra = 0x0001;   // the extra field of zip64's sizes (4.5.3)
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;  // a field whose value is in that extra field

constexpr std::uint32_t kLocalSignature = 0x04034B50;  // local file header (4.3.7)
constexpr std::size_t kLocal = 30;                     // less its name and extra field
constexpr std::size_t kLocalName = 26;
constexpr std::size_t kLocalExtra = 28;

constexpr std::uint64_t kMaxDirectory = std::uint64_t{64} << 20;  // no real zip's is larger

// Reads `n` bytes at `offset` of `in` into `b`; false where there are fewer.
bool readat(ByteSource& in, std::uint64_t offset, std::vector<std::uint8_t>& b, std::size_t n) {
  b.resize(n);
  if (!in.seek(offset)) return false;
  std::size_t held = 0;
  while (held < n) {
    const std::size_t got = in.read(b.data() + held, n - held);
    if (got == 0) return false;
    held += got;
  }
  return true;
}

// The directory's size and offset as the end record at `end` of `tail`
// (the archive's last bytes, from `from` on) gives them; false where the
// record does not hold as libarchive checks one: one disk, every entry on
// it, its comment within the file, the directory before the record.
bool endrecord(const std::vector<std::uint8_t>& tail, std::size_t end, std::uint64_t from,
               std::uint64_t& size, std::uint64_t& offset) {
  const std::uint8_t* r = &tail[end];
  if (readle32(r) != kEndSignature || readle16(r + kEndDisk) != 0 ||
      readle16(r + kEndDirectoryDisk) != 0 ||
      readle16(r + kEndEntriesHere) != readle16(r + kEndEntries) ||
      end + kEndRecord + readle16(r + kEndComment) > tail.size()) {
    return false;
  }
  size = readle32(r + kEndSize);
  offset = readle32(r + kEndOffset);
  return size == kInZip64 || offset == kInZip64 || offset + size <= from + end;
}

// The entries of the directory `cd`.
std::vector<ZipPlace> entries(const std::vector<std::uint8_t>& cd) {
  std::vector<ZipPlace> places;
  for (std::size_t at = 0; at + kCentral <= cd.size();) {
    const std::uint8_t* h = &cd[at];
    if (readle32(h) != kCentralSignature) break;
    ZipPlace p;
    p.flags = readle16(h + kCentralFlags);
    p.method = readle16(h + kCentralMethod);
    p.size = readle32(h + kCentralCompressed);
    p.header = readle32(h + kCentralHeader);
    const std::size_t name = at + kCentral;
    const std::size_t extra = name + readle16(h + kCentralName);
    const std::size_t extraend = extra + readle16(h + kCentralExtra);
    if (extraend > cd.size()) break;
    // Zip64's sizes and offset, in this order where too large for their
    // fields; each bounded by the extra field that holds it, and that by
    // the extra fields of the entry.
    for (std::size_t x = extra; x + 4 <= extraend;) {
      const std::size_t fieldend = std::min<std::size_t>(x + 4 + readle16(&cd[x + 2]), extraend);
      if (readle16(&cd[x]) == kZip64Extra) {
        std::size_t f = x + 4;
        const auto next = [&](std::uint64_t& v) {
          if (v == kInZip64 && f + 8 <= fieldend) {
            v = readle64(&cd[f]);
            f += 8;
          }
        };
        std::uint64_t uncompressed = readle32(h + kCentralUncompressed);
        next(uncompressed);
        next(p.size);
        next(p.header);
      }
      x = fieldend;
    }
    p.name.assign(cd.begin() + static_cast<std::ptrdiff_t>(name),
                  cd.begin() + static_cast<std::ptrdiff_t>(extra));
    places.push_back(std::move(p));
    at = extraend + readle16(h + kCentralComment);
  }
  return places;
}

}  // namespace

ZipDirectory zipdirectory(ByteSource& in) {
  ZipDirectory d;
  const std::int64_t length = in.length();
  if (length < static_cast<std::int64_t>(kEndRecord)) return d;
  const auto total = static_cast<std::uint64_t>(length);
  const std::uint64_t back = std::min<std::uint64_t>(total, kEndRecord + kMaxComment);
  const std::uint64_t from = total - back;
  std::vector<std::uint8_t> tail;
  if (!readat(in, from, tail, static_cast<std::size_t>(back))) return d;
  // Every end record in the tail that holds: one where another holds in
  // its comment and names another directory makes two archives in one.
  std::size_t end = tail.size() - kEndRecord + 1;
  std::size_t first = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  bool found = false;
  while (end-- > 0) {
    std::uint64_t s = 0;
    std::uint64_t o = 0;
    if (!endrecord(tail, end, from, s, o)) continue;
    if (found && (s != size || o != offset)) {
      d.twodirectories = true;
      return d;
    }
    found = true;
    first = end;
    size = s;
    offset = o;
  }
  if (!found) return d;
  if (size == kInZip64 || offset == kInZip64) {
    // Zip64: the locator before the record names the larger record.
    const std::uint64_t at = from + first;
    std::vector<std::uint8_t> b;
    if (at < kLocator || !readat(in, at - kLocator, b, kLocator) ||
        readle32(&b[0]) != kLocatorSignature) {
      return d;
    }
    if (!readat(in, readle64(&b[kLocatorRecord]), b, kEnd64Record) ||
        readle32(&b[0]) != kEnd64Signature) {
      return d;
    }
    size = readle64(&b[kEnd64Size]);
    offset = readle64(&b[kEnd64Offset]);
  }
  if (size > kMaxDirectory || offset > total || size > total - offset) return d;
  std::vector<std::uint8_t> cd;
  if (!readat(in, offset, cd, static_cast<std::size_t>(size))) return d;
  d.places = entries(cd);
  const std::uint64_t record = from + first;
  if (d.places.empty() && offset + size < record) {
    // No directory where it says: one that ends where its end record
    // begins is the zip's behind bytes its offsets do not count (a
    // self-extracting program put in front of it).
    if (!readat(in, record - size, cd, static_cast<std::size_t>(size))) return d;
    d.places = entries(cd);
    if (!d.places.empty()) d.shift = record - size - offset;
  }
  return d;
}

std::int64_t zipdatastart(ByteSource& in, const ZipPlace& p, std::uint64_t shift) {
  const std::uint64_t header = p.header + shift;
  std::vector<std::uint8_t> local;
  if (!readat(in, header, local, kLocal) || readle32(&local[0]) != kLocalSignature) return -1;
  const std::size_t namelength = readle16(&local[kLocalName]);
  const std::uint64_t start = header + kLocal + namelength + readle16(&local[kLocalExtra]);
  std::vector<std::uint8_t> name;
  if (!readat(in, header + kLocal, name, namelength) ||
      !std::equal(name.begin(), name.end(), p.name.begin(), p.name.end())) {
    return -1;
  }
  const std::int64_t length = in.length();
  if (length < 0 || start > static_cast<std::uint64_t>(length) ||
      p.size > static_cast<std::uint64_t>(length) - start) {
    return -1;
  }
  return static_cast<std::int64_t>(start);
}

}  // namespace kv1sndx
