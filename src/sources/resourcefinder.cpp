/*
 * Decides what an input is and starts the search that fits. inputkind judges a named file and
 * HeldInput an open source, both by sniffing the first bytes; findresources then takes the kind
 * and sends a folder to FileSearch::folder and a container to searchlayer. The name helpers work
 * in order: mountedname first strips what a disc adds to a name, then isresourcename or imagename
 * judges the result.
 */
#include "resourcefinder.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>

#include "content.h"
#include "cuesheet.h"
#include "filesearch.h"
#include "rawsectors.h"
#include "reasons.h"
#include "searchnames.h"
#include "sectorcodes.h"
#include "wrappers.h"

namespace kv1sndx {

bool imagename(const std::string& leaf) {
  static const char* const kTails[] = {".iso", ".bin", ".img", ".cue", ".mdf", ".mds", ".nrg",
                                       ".ccd", ".cdi", ".chd", ".ecm", ".zip", ".7z",  ".rar",
                                       ".tar", ".gz",  ".xz",  ".bz2", ".zst"};
  return std::any_of(std::begin(kTails), std::end(kTails),
                     [&](const char* tail) { return endswith(leaf, tail); });
}

InputKind inputkind(FileTree& storage, const std::string& name) {
  if (!storage.isregular(name)) {
    // Pipes and devices count as resources without being opened, so no byte of theirs is used up
    // here.
    return storage.isfolder(name) ? InputKind::folder : InputKind::resource;
  }
  try {
    const std::unique_ptr<ByteSource> in = storage.openin(name);
    Sniffed head(*in);
    // zipbehind is asked just when the first bytes tell nothing, to catch a zip that follows other
    // data.
    const bool other = head.content().kind == Content::Kind::other && !zipbehind(head);
    return other ? InputKind::resource : InputKind::container;
  } catch (const IoError&) {
    return InputKind::resource;  // the run that opens it says why it cannot
  }
}

std::string mountedname(const std::string& leaf) {
  std::string s = leaf;
  const std::size_t semi = s.rfind(';');
  // Only a tail of digits is a version: "A.RES;1" loses ";1", while "A;B" and "A;" stay whole.
  if (semi != std::string::npos && semi + 1 < s.size() &&
      std::all_of(s.begin() + static_cast<std::ptrdiff_t>(semi) + 1, s.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    s.erase(semi);
  }
  if (!s.empty() && s.back() == '.') s.pop_back();  // "README." of a name without extension
  const bool small = std::any_of(
      s.begin(), s.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
  // A name all in capitals is lowered, "ABCALOG.RES" to "abcalog.res"; one small letter anywhere
  // keeps the name as it is.
  return small ? s : lower(s);
}

bool isresourcename(const std::string& leaf) {
  // Three letters and eight fixed characters; checking the length first keeps begin() + 3 inside
  // the string.
  if (leaf.size() != 11) return false;
  const std::string l = lower(leaf);
  const bool letters =
      std::all_of(l.begin(), l.begin() + 3, [](char c) { return c >= 'a' && c <= 'z'; });
  return letters && (l.compare(3, 8, "alog.res") == 0 || l.compare(3, 8, "bark.res") == 0);
}

bool holdsimage(ByteSource& in) {
  Sniffed head(in);
  const bool image = head.content().kind != Content::Kind::other || zipbehind(head);
  // Sniffing took bytes from `in` itself, so it is put back to its start for the next reader.
  if (!in.seek(0)) throw SourceError(Reason(Why::notagainfromstart));
  return image;
}

class HeldInput::Head : public Sniffed {
 public:
  explicit Head(ByteSource& in) : Sniffed(in) {}
};

// Head reads through *in_, so in_ must be declared before head_ in the class.
HeldInput::HeldInput(std::unique_ptr<ByteSource> in)
    : in_(std::move(in)), head_(std::make_unique<Head>(*in_)) {}

// Defined here, where Head is a complete type, as the unique_ptr needs to delete it.
HeldInput::~HeldInput() = default;

InputKind HeldInput::kind() const {
  return head_->content().kind == Content::Kind::other ? InputKind::resource : InputKind::container;
}

// Looks just at the bytes already sniffed, so it moves nothing; a head too short to reach the
// label gives "".
std::string HeldInput::label() const {
  // The primary volume descriptor, sector 16, its label at byte 40.
  constexpr std::size_t kDescriptor = 16;
  constexpr std::size_t kLabel = 40;
  constexpr std::size_t kLabelSize = 32;
  const Content c = head_->content();
  const std::vector<std::uint8_t>& h = head_->head();
  std::uint64_t at = 0;
  if (c.kind == Content::Kind::iso) {
    // For an image that starts at 0 this is 16 * 2048 = 32768, with the label at 32808.
    at = c.start + kDescriptor * kUserData;
  } else if (c.kind == Content::Kind::rawsectors) {
    const std::uint64_t sector = c.start + kDescriptor * c.pitch;
    if (sector + kRawHeader > h.size()) return "";
    // A mode 2 sector has 8 bytes of subheader before its data.
    at = sector + (h[sector + kModeAt] == 2 ? kRawHeader + 8 : kRawHeader);
  } else {
    return "";
  }
  // The length is tested first, so h[at] is inside the head; type 1 marks a primary volume
  // descriptor.
  if (at + kLabel + kLabelSize > h.size() || h[at] != 1) return "";
  std::string label(h.begin() + static_cast<std::ptrdiff_t>(at + kLabel),
                    h.begin() + static_cast<std::ptrdiff_t>(at + kLabel + kLabelSize));
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  return label;
}

std::size_t HeldInput::read(std::uint8_t* p, std::size_t n) { return head_->read(p, n); }
std::int64_t HeldInput::length() { return head_->length(); }
bool HeldInput::seek(std::uint64_t offset) { return head_->seek(offset); }

Searched findresources(FileTree& storage, const std::string& file, InputKind kind,
                       FoundResources& to, ByteSource* opened) {
  FileSearch s(storage, to);
  try {
    switch (kind) {
      case InputKind::folder:
        s.folder(file);
        break;
      case InputKind::container: {
        if (opened != nullptr) {
          s.searchlayer(*opened, file, 1, "");  // no sheet of a pipe's names files beside it
          break;
        }
        std::unique_ptr<ByteSource> in = storage.openin(file);
        s.searchlayer(*in, file, 1, file);
        break;
      }
      case InputKind::resource:
        break;
    }
  } catch (const CueError& e) {
    to.failed(file, e.what());
  } catch (const IoError& e) {
    to.failed(file, e.what());
  }
  // Returned after a failure too, with whatever was counted before it.
  return s.searched;
}

}  // namespace kv1sndx
