// The search of one FILE for the language resource files in it: through
// every layer of images and archives, a folder's tree, and the files a CUE
// sheet or a descriptor names beside it. Its parts: the layers
// (filesearch.cpp), an image's or archive's entries (archivewalk.cpp), the
// files beside a sheet (discfiles.cpp), a folder's tree (folderwalk.cpp).
#ifndef KV1SNDX_FILESEARCH_H
#define KV1SNDX_FILESEARCH_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archivereader.h"
#include "content.h"
#include "decompress.h"
#include "filetree.h"
#include "rawsectors.h"
#include "reasons.h"
#include "resourcefinder.h"
#include "streams.h"
#include "wrappers.h"

namespace kv1sndx {

// Images and archives are found inside others this deep at most.
constexpr int kMaxDepth = 4;

class FileSearch {
 public:
  FileSearch(FileTree& storage, FoundResources& to) : storage_(storage), to_(to) {}

  Searched searched;

  // What the FILE `file` or the entry `inname` read from `data` holds,
  // searched where it is an image or archive; `ondisk` is the FILE's name
  // where it is one on disk, whose sheet may name files beside it.
  // `seekable`, where given, gives the same bytes as a source that can
  // move, where one can be had (a zip entry stored as it is).
  Content::Kind searchlayer(ByteSource& data, const std::string& inname, int depth,
                            const std::string& ondisk,
                            const std::function<std::unique_ptr<ByteSource>()>& seekable = {});

  // The folder `root`, searched through its tree.
  void folder(const std::string& root);

 private:
  // A ".res" file that is no language resource file, for the message that
  // none was found.
  void seen(const std::string& inname);

  // An image or archive read from `in`, its entries named `name` + ":" +
  // their path; `raw`, where it is raw sectors, says what was damaged.
  // `again`, where given, reads it again from its start (for the hard
  // links in it), where `in` itself cannot move back.
  void archive(ByteSource& in, const std::string& name, int depth, bool compressed,
               const SectorLog* raw = nullptr, const Reopen& again = {});
  // The entries of the image or archive `in`, named `name`, listed (where
  // that only moves past their data) for the game's own copies.
  void gamecopies(ByteSource& in, const std::string& name);
  // The entry the reader is at, named `inname` and called `leaf`; false
  // where nothing in it was used.
  bool entry(ArchiveReader& reader, const std::string& inname, const std::string& leaf, int depth);
  // The resource files that are other names (hard links) of files in the
  // image or archive `name`: read again from its start (`again`), each under
  // its own name, in as many passes as one file has other names.
  void linked(const Reopen& again, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& links,
              bool compressed = false);

  // What the compressed stream `inname` unpacks to, read as libarchive
  // would read it with its filter (a tar or an ISO inside named as its
  // entries: d.tar.gz:CDROM/...), or else as the one file it packs, named
  // as the stream is without its extension (raw.bin.gz:raw.bin), and told
  // by its content; then read to its end, for its checksum.
  void compressed(ByteSource& source, Unpacked& stream, Compression how, const std::string& inname,
                  int depth);

  // The image the CUE sheet `file`, read from `in`, names beside it.
  void cuesheet(const std::string& file, ByteSource& in);
  // The image that a descriptor `file` (CloneCD's, Alcohol's) goes with:
  // the file of its name with `extension`, beside it.
  void besides(const std::string& file, const std::string& extension, int depth);
  // The regular file `name`, for a sheet or descriptor; the reason it
  // fails for is `special` where it is a pipe or a device, else `unreadable`.
  std::unique_ptr<ByteSource> openbeside(const std::string& name, Why special, Why unreadable);

  FileTree& storage_;
  FoundResources& to_;
  bool readinplace_ = false;  // the last entry searchlayer() read was read in place
};

}  // namespace kv1sndx

#endif
