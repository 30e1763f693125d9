#include "content.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "byteorder.h"
#include "cuesheet.h"
#include "rawsectors.h"

namespace kv1sndx {

namespace {

bool at(const std::uint8_t* head, std::size_t n, std::size_t offset, const char* bytes,
        std::size_t size) {
  return offset + size <= n && std::memcmp(head + offset, bytes, size) == 0;
}

template <std::size_t N>
bool at(const std::uint8_t* head, std::size_t n, std::size_t offset, const char (&bytes)[N]) {
  return at(head, n, offset, bytes, N - 1);  // the literal's closing NUL is no part of it
}

constexpr std::size_t kDescriptors = std::size_t{16} * 2048;  // ISO 9660's system area comes first
constexpr std::size_t kSubchannel = 96;  // bytes after each raw sector, where kept

// Whether a raw data sector begins at `offset`: the sync pattern, then a
// header whose mode is 1 or 2.
bool sector(const std::uint8_t* head, std::size_t n, std::size_t offset) {
  return offset + kModeAt < n && hassync(head + offset) &&
         (head[offset + kModeAt] == 1 || head[offset + kModeAt] == 2);
}

// ISO 9660's volume descriptor "CD001" at 32 KiB past `offset`.
bool descriptor(const std::uint8_t* head, std::size_t n, std::size_t offset) {
  const std::size_t d = offset + kDescriptors;
  if (!at(head, n, d + 1, "CD001")) return false;
  const std::uint8_t type = head[d];
  return type <= 3 || type == 255;
}

// Raw sectors from `offset` on, the next one a pitch further where the
// head reaches that far.
bool rawat(const std::uint8_t* head, std::size_t n, std::size_t offset, std::size_t pitch) {
  if (!sector(head, n, offset)) return false;
  return offset + pitch + kModeAt >= n || sector(head, n, offset + pitch);
}

// The pitch of raw sectors that start at `offset`, or 0.
std::size_t rawpitch(const std::uint8_t* head, std::size_t n, std::size_t offset) {
  for (const std::size_t pitch : {kRawSector, kRawSector + kSubchannel}) {
    if (offset + pitch + kModeAt < n && rawat(head, n, offset, pitch)) return pitch;
  }
  return sector(head, n, offset) ? kRawSector : 0;
}

// Where raw sectors first follow each other in the head: kRun of them a
// pitch apart, or as many as the head holds, two at least. They begin the
// image where the first's address says it is the sector of its place
// (those before it are damaged); else they follow a header, which is
// passed over.
bool rawrun(const std::uint8_t* head, std::size_t n, std::uint64_t& start, std::size_t& pitch) {
  constexpr std::size_t kRun = 3;
  const std::uint8_t* end = head + n;
  for (const std::uint8_t* p = head;
       (p = std::search(p, end, std::begin(kSyncPattern), std::end(kSyncPattern))) != end; ++p) {
    const auto offset = static_cast<std::size_t>(p - head);
    for (const std::size_t each : {kRawSector, kRawSector + kSubchannel}) {
      std::size_t run = 0;
      while (run < kRun && sector(head, n, offset + run * each)) ++run;
      const bool held = run == kRun || (run >= 2 && offset + run * each + kModeAt >= n);
      if (!held) continue;
      pitch = each;
      const bool inplace = offset % each == 0 && sectoraddress(p) == offset / each;
      start = inplace ? 0 : offset;
      return true;
    }
  }
  return false;
}

// A CUE sheet: text with a FILE line and a TRACK line.
bool cuetext(const std::uint8_t* head, std::size_t n) {
  if (n > kMaxCueSheet) return false;
  bool file = false;
  bool track = false;
  std::size_t i = at(head, n, 0, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < n) {
    while (i < n && (head[i] == ' ' || head[i] == '\t')) ++i;
    std::string word;
    while (i < n && std::isalpha(head[i]) != 0 && word.size() < 8) {
      word += static_cast<char>(std::toupper(head[i]));
      ++i;
    }
    file = file || word == "FILE";
    track = track || word == "TRACK";
    for (; i < n && head[i] != '\n' && head[i] != '\r'; ++i) {
      if (head[i] < 0x20 && head[i] != '\t') return false;
    }
    while (i < n && (head[i] == '\n' || head[i] == '\r')) ++i;
  }
  return file && track;
}

// lzma's bare format (LZMA-Alone, as xz-utils' `lzma` writes it): a
// 13-byte header of one properties byte (0x5D: lc=3, lp=0, pb=2, the
// default every encoder uses), a dictionary size of 4 bytes (a power of
// two from 4 KiB on, as encoders write it), and the unpacked size in 8
// (all ones where it is not known, else below 2^48, as any real file
// is: bytes 11 and 12 zero).
bool lzma(const std::uint8_t* head, std::size_t n) {
  if (n < 13 || head[0] != 0x5D) return false;
  const std::uint32_t dict = readle32(head + 1);
  const bool power = dict >= 4096 && (dict & (dict - 1)) == 0;
  const bool unknown = std::all_of(head + 5, head + 13, [](std::uint8_t b) { return b == 0xFF; });
  return power && (unknown || (head[11] == 0 && head[12] == 0));
}

}  // namespace

namespace {

Content contentin(const std::uint8_t* head, std::size_t n) {
  using Kind = Content::Kind;
  Content c;
  const auto is = [&](Kind k) {
    c.kind = k;
    return c;
  };
  if (const std::size_t pitch = rawpitch(head, n, 0); pitch != 0) {
    c.pitch = pitch;
    return is(Kind::rawsectors);
  }
  if (descriptor(head, n, 0)) return is(Kind::iso);
  if (at(head, n, 0, "PK\x03\x04") || at(head, n, 0, "PK\x05\x06") ||
      at(head, n, 0, "PK\x07\x08") || at(head, n, 0, "Rar!\x1A\x07") ||
      at(head, n, 0, "MSCF\0\0\0\0", 8) || at(head, n, 257, "ustar")) {
    return is(Kind::archive);
  }
  if (at(head, n, 0, "7z\xBC\xAF\x27\x1C")) {
    c.seeks = true;
    return is(Kind::archive);
  }
  if (at(head, n, 0, "\x1F\x8B\x08") ||
      at(head, n, 0,
         "\xFD"
         "7zXZ\0",
         6) ||
      at(head, n, 0, "\x28\xB5\x2F\xFD") || at(head, n, 0, "LZIP") ||
      (at(head, n, 0, "BZh") && n > 9 && head[3] >= '1' && head[3] <= '9' &&
       at(head, n, 4, "\x31\x41\x59\x26\x53\x59")) ||
      lzma(head, n)) {
    if (at(head, n, 0, "\x1F\x8B\x08")) c.compression = Compression::gzip;
    if (at(head, n, 0, "\x28\xB5\x2F\xFD")) c.compression = Compression::zstd;
    if (at(head, n, 0, "BZh")) c.compression = Compression::bzip2;
    if (at(head, n, 0,
           "\xFD"
           "7zXZ\0",
           6))
      c.compression = Compression::xz;
    return is(Kind::compressed);
  }
  if (at(head, n, 0, "ECM\0", 4)) return is(Kind::ecm);
  if (at(head, n, 0, "MComprHD")) return is(Kind::chd);
  if (at(head, n, 0, "MEDIA DESCRIPTOR")) return is(Kind::alcohol);
  if (at(head, n, 0, "[CloneCD]") || at(head, n, 0, "\xEF\xBB\xBF[CloneCD]")) {
    return is(Kind::clonecd);
  }
  if (cuetext(head, n)) return is(Kind::cuesheet);
  // A header or pregap of zeros in front of the data (as Nero's images
  // have): the image found where it begins after it.
  const std::size_t zeros = std::min(n, kLook);
  if (n > kLook && std::all_of(head, head + zeros, [](std::uint8_t b) { return b == 0; })) {
    for (std::size_t offset = 2048; offset + kDescriptors < n; offset += 2048) {
      if (descriptor(head, n, offset)) {
        c.start = offset;
        return is(Kind::iso);
      }
    }
  }
  // Raw sectors whose first are damaged, or that follow a header of any
  // length: where sectors begin one after another.
  if (rawrun(head, n, c.start, c.pitch)) return is(Kind::rawsectors);
  return c;
}

}  // namespace

Content contentof(const std::uint8_t* head, std::size_t n) {
  const Content c = contentin(head, std::min(n, kLook));
  if (c.kind != Content::Kind::other || n <= kLook) return c;
  return contentin(head, n);  // further in: behind a header or a pregap
}

}  // namespace kv1sndx
