#include "cuesheet.h"
#include "filesearch.h"
#include "naming.h"
#include "reasons.h"
#include "searchnames.h"
#include "sectorcodes.h"

namespace kv1sndx {

void FileSearch::cuesheet(const std::string& file, ByteSource& in) {
  std::string sheet;
  std::vector<std::uint8_t> block(4096);
  while (sheet.size() <= kMaxCueSheet) {
    const std::size_t n = in.read(block.data(), block.size());
    if (n == 0) break;
    sheet.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (sheet.size() > kMaxCueSheet) throw CueError(Reason(Why::cuetoolong));
  const DataTrack t = datatrack(sheet);
  // The image must sit beside its sheet: a name in a sheet chooses no
  // other place to read. Some tools write the whole path where the
  // image was made: its last part is looked for beside the sheet.
  std::string bin = t.file;
  const bool absolute = !bin.empty() && (isseparator(bin[0]) ||
                                         (bin.size() > 2 && bin[1] == ':' && isseparator(bin[2])));
  if (absolute && !leafof(bin).empty()) {
    to_.noted(file, worded(Reason(Why::cueimageread, printable(bin), printable(leafof(bin)))));
    bin = leafof(bin);
  }
  if (bin.find_first_of(kSeparators) != std::string::npos || bin == "." || bin == ".." ||
      (bin.size() > 1 && bin[1] == ':')) {
    throw CueError(Reason(Why::cueelsewhere, bin));
  }
  const std::string folder = folderof(file);
  if (!storage_.isregular(folder + bin) && !storage_.isspecial(folder + bin)) {
    // Named in another case than the file system has it (GAME.BIN, game.bin).
    const std::string other = storage_.incase(folder, bin);
    if (!other.empty()) bin = other;
  }
  std::unique_ptr<ByteSource> image =
      openbeside(folder + bin, Why::namedspecial, Why::namedunreadable);
  const std::int64_t length = image->length();
  if (length >= 0 && t.start > static_cast<std::uint64_t>(length)) {
    throw CueError(Reason(Why::cuepastend, file));
  }
  // The track from its first sector on, wherever its readers move to: the
  // sectors before it may be another track's (audio before the data).
  Skipped track(*image, t.start);
  if (t.sector == kRawSector) {
    RawSectors user(track);
    archive(user, file, 1, false, &user);
  } else {
    archive(track, file, 1, false);
  }
}

void FileSearch::besides(const std::string& file, const std::string& extension, int depth) {
  const std::string image = besideit(file, extension);
  std::unique_ptr<ByteSource> in = openbeside(image, Why::besidespecial, Why::besideunreadable);
  if (searchlayer(*in, file, depth, "") == Content::Kind::other) {
    throw CueError(Reason(Why::besidenodisc, image));
  }
}

std::unique_ptr<ByteSource> FileSearch::openbeside(const std::string& name, Why special,
                                                   Why unreadable) {
  if (storage_.isspecial(name)) throw CueError(Reason(special, name));
  try {
    return storage_.openin(name);
  } catch (const IoError& e) {
    throw CueError(Reason(unreadable, name, e.what()));
  }
}

}  // namespace kv1sndx
