#include "cuesheet.h"
#include "filesearch.h"
#include "naming.h"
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
  if (sheet.size() > kMaxCueSheet) throw CueError("it is too long for a cue sheet");
  const DataTrack t = datatrack(sheet);
  // The image must sit beside its sheet: a name in a sheet chooses no
  // other place to read. Some tools write the whole path where the
  // image was made: its last part is looked for beside the sheet.
  std::string bin = t.file;
  const bool absolute = !bin.empty() && (isseparator(bin[0]) ||
                                         (bin.size() > 2 && bin[1] == ':' && isseparator(bin[2])));
  if (absolute && !leafof(bin).empty()) {
    to_.noted(file, "the image it names, " + printable(bin) +
                        ", is read from beside it: " + printable(leafof(bin)));
    bin = leafof(bin);
  }
  if (bin.find_first_of(kSeparators) != std::string::npos || bin == "." || bin == ".." ||
      (bin.size() > 1 && bin[1] == ':')) {
    throw CueError("the image it names (" + bin + ") is not in its own folder");
  }
  const std::string folder = folderof(file);
  if (!storage_.isregular(folder + bin) && !storage_.isspecial(folder + bin)) {
    // Named in another case than the file system has it (GAME.BIN, game.bin).
    const std::string other = storage_.incase(folder, bin);
    if (!other.empty()) bin = other;
  }
  std::unique_ptr<ByteSource> image = openbeside(folder + bin, "the image it names, ");
  const std::int64_t length = image->length();
  if (length >= 0 && t.start > static_cast<std::uint64_t>(length)) {
    throw CueError("its data track starts past the end of the image (" + file + ")");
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
  std::unique_ptr<ByteSource> in = openbeside(image, "its image, ");
  if (searchlayer(*in, file, depth, "") == Content::Kind::other) {
    throw CueError("its image, " + image + ", holds no disc image kv1sndx reads");
  }
}

std::unique_ptr<ByteSource> FileSearch::openbeside(const std::string& name,
                                                   const std::string& what) {
  if (storage_.isspecial(name)) {
    throw CueError(what + name + ", is no regular file (a pipe or a device): not read");
  }
  try {
    return storage_.openin(name);
  } catch (const IoError& e) {
    throw CueError(what + name + ", cannot be read: " + e.what());
  }
}

}  // namespace kv1sndx
