// What a file holds, told by its first bytes and never by its name: a disc
// image in one of its forms, an archive (compressed or not), the text that
// describes an image, or, when it is none of those, a resource file.
#ifndef KV1SNDX_CONTENT_H
#define KV1SNDX_CONTENT_H

#include <cstddef>
#include <cstdint>

namespace kv1sndx {

// The compressors whose streams the tool can unpack itself (decompress.h);
// other: one that libarchive's filters unpack.
enum class Compression { gzip, zstd, bzip2, xz, other };

struct Content {
  enum class Kind {
    other,       // none of these: a resource file, or a file of no interest
    rawsectors,  // CD sectors of 2,352 bytes (2,448 with subchannel data)
    iso,         // ISO 9660 in 2,048-byte sectors
    archive,     // zip, 7z, rar, tar, cab, possibly compressed
    compressed,  // gzip, xz, bzip2, zstd or lzma around whatever it holds
    cuesheet,    // CUE sheet text
    clonecd,     // CloneCD's .ccd, beside its .img
    alcohol,     // Alcohol's .mds, beside its .mdf
    ecm,         // an image packed by ECM
    chd,         // MAME's compressed hunks of data
  };
  Kind kind = Kind::other;
  std::uint64_t start = 0;  // where the image's first sector begins (rawsectors, iso)
  std::size_t pitch = 0;    // bytes a sector (rawsectors)
  bool seeks = false;       // the archive can be read only where its source can seek (7z)
  Compression compression = Compression::other;  // of a compressed stream
};

// Bytes enough to tell what a file holds in most cases; where they tell
// nothing (a header or pregap in front of the data), up to kLongLook.
constexpr std::size_t kLook = std::size_t{64} << 10;
constexpr std::size_t kLongLook = std::size_t{1} << 20;

// What `head`, the first `n` bytes of a file (up to kLongLook, all of it
// where it is shorter), holds: told by its first kLook bytes, or, where
// those tell nothing, by all `n`.
Content contentof(const std::uint8_t* head, std::size_t n);

}  // namespace kv1sndx

#endif
