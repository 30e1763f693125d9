/*
 * Turns a Reason into the words a user reads, by one switch over its `why`. Each case picks the
 * fields it needs from the Reason, and the others are ignored, so a maker of a Reason must fill
 * the fields its case reads. SourceError calls this while it is built, so the words are fixed from
 * then on.
 */
#include "reasons.h"

namespace kv1sndx {

namespace {

// Shared by the cases where data stops too soon, and put last in their sentences.
constexpr const char* kIncomplete = "it may be an incomplete download";

// A library's own words, in brackets after a reason, where it gave any.
std::string bracketed(const std::string& said) { return said.empty() ? "" : " (" + said + ")"; }

}  // namespace

// Each Why has a case that returns, and there is no default, so that a compiler can warn of a new
// Why left without words. The texts start in lower case and end without a full stop, because they
// follow "FILE: " and may be set inside another reason.
std::string worded(const Reason& r) {
  // Made for all cases alike; a Reason built without a number gives "0" here, which the cases that
  // use it would print.
  const std::string number = std::to_string(r.number);
  switch (r.why) {
    case Why::outofmemory:
      return "out of memory";
    case Why::cut:
      // The std::string is needed: two plain character pointers cannot be joined with +.
      return std::string("it ends early: ") + kIncomplete;
    case Why::notagain:
      return "it cannot be read again";
    case Why::notagainfromstart:
      return "it cannot be read again from its start";
    case Why::unpackfails:
      // With `name` "gzip" and no `detail` this ends at "unpacked"; with `detail` "bad block" it
      // ends in "unpacked (bad block)".
      return "it is damaged: its " + r.name + " data cannot be unpacked" + bracketed(r.detail);
    case Why::checksumfails:
      return "it is damaged: its " + r.name + " data does not match its checksum";
    case Why::checksumdiffers:
      return "damaged: its checksum does not match; its sounds may hold wrong bytes";
    case Why::unpackeddiffers:
      return "damaged: what it unpacks to does not match its checksum; its sounds may hold "
             "wrong bytes";
    case Why::ecmcut:
      return std::string("the ECM file ends early: ") + kIncomplete;
    case Why::ecmsignaturecut:
      return "the ECM file ends early";
    case Why::ecmcountlong:
      return "it is no ECM file: a record's count is too long";
    case Why::ecmrecordlong:
      return "it is no ECM file: a record is too long";
    case Why::noarchives:
      return "this build of kv1sndx reads no disc image or archive (it was made without "
             "libarchive)";
    case Why::nothingread:
      return "it is no archive or disc image the tool reads";
    case Why::unknownformat:
      return "what it holds is no disc image or archive kv1sndx reads";
    case Why::damagedorcut:
      return std::string("it is damaged or cut short: ") + kIncomplete;
    case Why::unpackstoomuch:
      // The number is already in GiB, not bytes: 16 is worded as "more than 16 GiB".
      return "it unpacks to more than " + number +
             " GiB, more than any disc holds: not read further";
    case Why::twodirectories:
      return "it holds two central directories that name different files, as no zip does: not "
             "read";
    case Why::headerlost:
      return "a header in it is not whole" + bracketed(r.detail);
    case Why::headernotwhole:
      return "its header is not whole" + bracketed(r.detail);
    case Why::entrylost:
      // `detail` is a whole reason already worded, so the result nests: "damaged: a header in it
      // is not whole (...); a file in it may be missing". A Reason made with one string puts it in
      // `name`, which is not read here, so `detail` has to be passed as the second string or with
      // a number.
      return "damaged: " + r.detail + "; a file in it may be missing";
    case Why::entrydamaged:
      return "damaged: " + r.detail + "; its sounds may hold wrong bytes, or some may be missing";
    case Why::symlink:
      return "it is a symbolic link (to " + r.name +
             "), which is not followed: the file it names is read where it is";
    case Why::linkunreadable:
      return "it is another name of " + r.name + ", which cannot be read again from here";
    case Why::linkmissing:
      return "it is another name of " + r.name + ", which is not in the archive";
    case Why::nestedtoodeep:
      return "it is an image or archive nested more than " + number +
             " deep, one in another: unpack the outer ones first";
    case Why::latesession:
      // The earlier reason opens the sentence, so an empty `detail` would leave it starting with a
      // semicolon.
      return r.detail + "; its first sector is sector " + number +
             " of the disc, as in the image of a later session alone, whose addresses count "
             "from the disc's start: make an image of the whole disc";
    case Why::sevenzpipe:
      return "it is a 7z archive, which cannot be read from a pipe: give the file itself";
    case Why::sevenzinside:
      return "it is a 7z archive, which kv1sndx reads only as a file of its own or stored in a "
             "zip, not compressed in another archive, inside an image or from a pipe: unpack it "
             "first";
    case Why::chd:
      // Here `detail` is a command and not a library's complaint; it stands last, with nothing
      // after it, so that it can be copied as it is.
      return "it is a CHD image, which kv1sndx does not read: convert it first with " + r.detail;
    case Why::chdinside:
      return "it is a CHD image, which kv1sndx does not read: unpack it, then convert it with " +
             r.detail;
    case Why::nosyncpattern:
      // RawSectors throws this one, so the words must carry the sector. The next ones it logs
      // through damage(), whose entry keeps the sector beside the text.
      return "sector " + number + " of the raw image has no sync pattern";
    case Why::nosync:
      return "it has no sync pattern";
    case Why::nodata:
      // `number` is the sector's mode here, not its place: mode 0 gives "mode 0", and mode 2 with
      // `last` 1 gives "mode 2 form 2".
      return "it holds no data: mode " + number + (r.last != 0 ? " form 2" : "");
    case Why::uncorrectable:
      return "its error detection code does not match, and its error correction codes cannot "
             "repair it";
    case Why::notreadthere:
      return "the disc could not be read there";
    case Why::zeroed:
      // Needs three values: the first and last byte, and the cause in `detail`. For 2048 and 4095
      // it begins "bytes 2048 to 4095 were read as zeros".
      return "bytes " + number + " to " + std::to_string(r.last) +
             " were read as zeros: " + r.detail + "; the sounds there may hold wrong bytes";
    case Why::cuequote:
      return "a quoted name has no closing quote";
    case Why::cuetime:
      return "'" + r.name + "' is no time of the form MM:SS:FF";
    case Why::cuenotext:
      return "it is no text";
    case Why::cuefilenoname:
      return "a FILE line names no file";
    case Why::cuetracknomode:
      return "a TRACK line gives no mode";
    case Why::cuetrackfirst:
      return "its data track comes before any FILE line";
    case Why::cuenoindex:
      return "its data track has no INDEX 01";
    case Why::cuemode:
      return "its data track is " + r.name +
             ", a form kv1sndx does not read (it reads MODE1/2352, MODE2/2352 and the 2048-byte "
             "modes)";
    case Why::cuenotrack:
      return "it lists no data track (MODE1/2352, MODE2/2352 or a 2048-byte mode)";
    case Why::cuetoolong:
      return "it is too long for a cue sheet";
    case Why::cueelsewhere:
      return "the image it names (" + r.name + ") is not in its own folder";
    case Why::cuepastend:
      return "its data track starts past the end of the image (" + r.name + ")";
    case Why::cueimageread:
      return "the image it names, " + r.name + ", is read from beside it: " + r.detail;
    case Why::besidenodisc:
      return "its image, " + r.name + ", holds no disc image kv1sndx reads";
    case Why::namedspecial:
      return "the image it names, " + r.name +
             ", is no regular file (a pipe or a device): not read";
    case Why::namedunreadable:
      // `detail` follows a bare colon, without the brackets that vanish when empty, so it must
      // hold some words.
      return "the image it names, " + r.name + ", cannot be read: " + r.detail;
    case Why::besidespecial:
      return "its image, " + r.name + ", is no regular file (a pipe or a device): not read";
    case Why::besideunreadable:
      return "its image, " + r.name + ", cannot be read: " + r.detail;
  }
  // Reached just for a value that is no enumerator of Why; it gives an empty text.
  return {};
}

}  // namespace kv1sndx
