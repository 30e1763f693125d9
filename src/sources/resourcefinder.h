// The language resource files inside what the tool's users hold: the disc
// mounted as a folder, its image (ISO, or raw BIN with or without its CUE
// sheet), or an archive it came in, nested as deep as such things are.
#ifndef KV1SNDX_RESOURCEFINDER_H
#define KV1SNDX_RESOURCEFINDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "filetree.h"
#include "reasons.h"
#include "streams.h"

namespace kv1sndx {

// What a FILE on the command line is, as the tool reads it.
enum class InputKind {
  resource,   // a resource file, read as it is
  folder,     // searched, without following links to folders
  container,  // a disc image, an archive, or the text that names an image
};
// What the FILE `name` is, told by what it holds, never by its name: only
// a regular file is looked into (a pipe's bytes would be gone).
InputKind inputkind(FileTree& storage, const std::string& name);
// Whether the regular file open as `in` holds a disc image, an archive or
// the text that names an image; `in` is back at its start after. Throws
// ReadError where it cannot be read or moved back.
bool holdsimage(ByteSource& in);

// A FILE that cannot be read twice (a pipe, a FIFO, standard input, a
// device read as a stream): opened once, its first bytes read to tell what
// it holds, then handed on again as they came before the rest.
class HeldInput : public ByteSource {
 public:
  // Throws ReadError where its first bytes cannot be read.
  explicit HeldInput(std::unique_ptr<ByteSource> in);
  ~HeldInput() override;
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;
  HeldInput(HeldInput&&) = delete;
  HeldInput& operator=(HeldInput&&) = delete;

  InputKind kind() const;  // resource or container
  // The label of the ISO 9660 volume it holds, as the volume gives it
  // (blanks at its end dropped), or "".
  std::string label() const;

  std::size_t read(std::uint8_t* p, std::size_t n) override;
  std::int64_t length() override;
  bool seek(std::uint64_t offset) override;
  std::vector<Unreadable> unreadable() const override { return in_->unreadable(); }

 private:
  class Head;
  std::unique_ptr<ByteSource> in_;
  std::unique_ptr<Head> head_;
};

// Whether `leaf` is named as disc images and archives are (game.iso,
// disc.zip): a hint for messages, never what decides how it is read.
bool imagename(const std::string& leaf);

// A file name as Linux shows an ISO 9660 disc by default: the version
// (";1") dropped, and a name in capitals alone in small letters.
std::string mountedname(const std::string& leaf);
// Whether `leaf`, so shown, is a language resource file's name: three
// letters, then "alog.res" or "bark.res", in any case.
bool isresourcename(const std::string& leaf);

// Told of what a search finds, in the order it is found.
class FoundResources {
 public:
  FoundResources() = default;
  FoundResources(const FoundResources&) = delete;
  FoundResources& operator=(const FoundResources&) = delete;
  FoundResources(FoundResources&&) = delete;
  FoundResources& operator=(FoundResources&&) = delete;
  virtual ~FoundResources() = default;

  // A resource file: `inname` names it in messages ("game.cue:CDROM/DATA/
  // CITALOG.RES"), `leaf` is its name as a mounted disc shows it
  // ("citalog.res"), `data` its bytes, readable until this returns.
  virtual void found(const std::string& inname, const std::string& leaf, ByteSource& data) = 0;
  // Told before any is found: of the resource files called `leaf` in one
  // image, archive or folder, `inname` is the one at the game's own path
  // (CDROM/DATA), and it comes after another of that name.
  virtual void gamecopy(const std::string& /*inname*/, const std::string& /*leaf*/) {}
  // An image or archive (`inname`) that cannot be read on, for `reason`;
  // the search goes on after it where it can.
  virtual void failed(const std::string& inname, const std::string& reason) = 0;
  // Something the user should know of `inname` that ends nothing.
  virtual void noted(const std::string& /*inname*/, const std::string& /*what*/) {}
  // What was read of `inname` is not what was packed there, for `reason`
  // (a checksum that does not match); what it held was handed on.
  virtual void damaged(const std::string& inname, const std::string& reason) {
    failed(inname, reason);
  }
  // Bytes `from` to `to` of the resource file `inname`, found before,
  // were read as zeros, for `why` (a damaged sector of its image).
  virtual void damagedbytes(const std::string& inname, std::uint64_t from, std::uint64_t to,
                            const std::string& why) {
    damaged(inname, worded(Reason(Why::zeroed, why, from, to)));
  }
};

// What a search saw besides the resource files it handed on.
struct Searched {
  std::uint64_t found = 0;
  std::vector<std::string> otherres;  // other ".res" files, the first kMaxShown
  std::uint64_t moreres = 0;          // and how many more
  // In a folder: files whose names say they are disc images or archives,
  // which are not looked into there (the first kMaxShown).
  std::vector<std::string> images;
  // Where raw sectors in which nothing was found begin on their disc, where
  // that is not its start (an image of a later session alone), else 0.
  std::uint64_t latesession = 0;
  static constexpr std::size_t kMaxShown = 20;
};

// Searches `file`, of `kind` (not resource), with `storage` opening what
// it names on disk. Names from inside an image or archive are shown as
// printable() shows a name with control characters in it.
// `opened`, where given, is the FILE itself, opened already (a HeldInput).
Searched findresources(FileTree& storage, const std::string& file, InputKind kind,
                       FoundResources& to, ByteSource* opened = nullptr);

}  // namespace kv1sndx

#endif
