// Why an image, archive, cue sheet or packed stream cannot be read (on),
// and what is damaged or of note in one, as values: what the readers of
// this folder find is a Reason, and reasons.cpp alone words it. The tool's
// messages and the page's sentences both take these words, so the two say
// the same thing of the same fault.
#ifndef KV1SNDX_REASONS_H
#define KV1SNDX_REASONS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "streams.h"

namespace kv1sndx {

enum class Why {
  // Any layer.
  outofmemory,
  cut,                // it ends early: an incomplete download
  notagain,           // its reader cannot move back
  notagainfromstart,  // nor back to its start
  // Packed streams (gzip, bzip2, xz, zstd) and ECM; `name` the packing.
  unpackfails,      // `detail` what the library says, or ""
  checksumfails,    // its data against its own checksum: read no further
  checksumdiffers,  // what was read does not match the checksum at its end
  unpackeddiffers,  // what an ECM file unpacks to does not match its checksum
  ecmcut,           // the ECM file ends inside a record
  ecmsignaturecut,  // the ECM file ends inside its signature
  ecmcountlong,     // a record's count is more than 32 bits
  ecmrecordlong,    // a record is too long
  // What libarchive reads: archives and ISO 9660.
  noarchives,      // this build was made without libarchive
  nothingread,     // libarchive gave no reason
  unknownformat,   // what it holds is of no format read
  damagedorcut,    // libarchive gave no reason, after the start
  unpackstoomuch,  // `number` GiB, more than a disc holds
  twodirectories,  // a zip with two central directories that differ
  headerlost,      // a header did not check; `detail` libarchive's words, or ""
  headernotwhole,  // a header came with a warning; the same
  entrylost,       // `detail` the words of headerlost: a file may be missing
  entrydamaged,    // `detail` the words of headernotwhole
  symlink,         // a resource file's name that links to `name`
  linkunreadable,  // a hard link to `name`, which cannot be read again
  linkmissing,     // a hard link to `name`, which the archive lacks
  // What a search of an image or archive meets.
  nestedtoodeep,  // images or archives nested more than `number` deep
  latesession,    // `detail` the first reason; `number` the image's first sector
  sevenzpipe,     // a 7z archive from a pipe
  sevenzinside,   // a 7z archive compressed in another, in an image or from a pipe
  chd,            // a CHD image; `detail` the command that converts it
  chdinside,      // the same inside an archive
  // Raw sectors; `number` the sector, counted in the image.
  nosyncpattern,  // the image's last sector, too short for its sync pattern
  nosync,         // a sector with no sync pattern, read as zeros
  nodata,         // a sector of mode `number` that holds no data (`last` 1: form 2)
  uncorrectable,  // a sector its codes cannot repair
  notreadthere,   // the drive could not read the disc there
  zeroed,         // bytes `number` to `last` read as zeros, for `detail`
  // CUE sheets, and the images beside them; `name` what a sheet names.
  cuequote,          // a quoted name has no closing quote
  cuetime,           // `name` is no MM:SS:FF
  cuenotext,         // a NUL byte
  cuefilenoname,     // a FILE line names nothing
  cuetracknomode,    // a TRACK line has no mode
  cuetrackfirst,     // the data track comes before any FILE line
  cuenoindex,        // the data track has no INDEX 01
  cuemode,           // the data track's mode, `name`, is not read
  cuenotrack,        // no data track
  cuetoolong,        // more than kMaxCueSheet bytes
  cueelsewhere,      // the image it names is in another folder
  cuepastend,        // the track starts past the end of the image `name`
  cueimageread,      // the image `name` is read from beside it: `detail`
  besidenodisc,      // the image beside a descriptor, `name`, holds no disc image
  namedspecial,      // the image a sheet names is a pipe or a device
  namedunreadable,   // ... cannot be opened, for the system's `detail`
  besidespecial,     // the image beside a descriptor is a pipe or a device
  besideunreadable,  // ... cannot be opened, for the system's `detail`
};

struct Reason {
  explicit Reason(Why w) : why(w) {}
  Reason(Why w, std::string n, std::string d = {})
      : why(w), name(std::move(n)), detail(std::move(d)) {}
  Reason(Why w, std::uint64_t n, std::uint64_t l = 0) : why(w), number(n), last(l) {}
  Reason(Why w, std::string d, std::uint64_t n, std::uint64_t l = 0)
      : why(w), detail(std::move(d)), number(n), last(l) {}

  Why why;
  std::string name;    // what it names: a file, a link's target, a value in a sheet
  std::string detail;  // the words of a library, of the system or of an earlier reason
  std::uint64_t number = 0;
  std::uint64_t last = 0;
};

// The reason in words, as the messages put it after "FILE: ".
std::string worded(const Reason& r);

// A reader's failure, worded.
class SourceError : public ReadError {
 public:
  explicit SourceError(Reason r) : ReadError(worded(r)), reason_(std::move(r)) {}
  const Reason& reason() const { return reason_; }

 private:
  Reason reason_;
};

}  // namespace kv1sndx

#endif
