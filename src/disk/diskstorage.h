// The run's files on disk.
#ifndef KV1SNDX_DISKSTORAGE_H
#define KV1SNDX_DISKSTORAGE_H

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform.h"
#include "storage.h"

namespace kv1sndx {

struct Artefact;

// Files on disk, opened in binary mode. An output must be a regular file
// (opening one never waits), and must not be an input file of the run by
// another name or a link: truncating it would destroy the sounds it holds.
// An output name is never written through a link: a symbolic link there,
// or a file that has other names too, is replaced by a new file of its
// own, and the link's target and the other names keep their bytes. A
// folder is no input.
class DiskStorage : public Storage {
 public:
  DiskStorage() = default;
  ~DiskStorage() override;
  DiskStorage(const DiskStorage&) = delete;
  DiskStorage& operator=(const DiskStorage&) = delete;
  DiskStorage(DiskStorage&&) = delete;
  DiskStorage& operator=(DiskStorage&&) = delete;

  std::unique_ptr<ByteSource> openin(const std::string& name) override;
  std::unique_ptr<ByteSource> openstdin() override;
  std::unique_ptr<ByteSink> openout(const std::string& name) override;
  void inputs(const std::vector<std::string>& names) override;
  // The folder's device and number, and the name in it as its file system
  // compares names.
  std::string outputkey(const std::string& base) override;
  void readahead(bool on) override { readahead_ = on; }
  std::unique_ptr<ByteSource> ahead(ByteSource& in) override;
  bool isfolder(const std::string& name) override;
  bool isregular(const std::string& name) override;
  bool isspecial(const std::string& name) override;
  std::string incase(const std::string& folder, const std::string& leaf) override;
  std::vector<std::string> filesunder(
      const std::string& name, const std::function<bool(const std::string&)>& wanted) override;
  bool makefolder(const std::string& name, bool followlink = true) override;
  void removefolder(const std::string& name) override;
  bool samefile(const std::string& a, const std::string& b) override;

 private:
  struct Known {
    bool known = false;
    FileId id;
  };
  // Opens the input as `fd`, which `owned` says is to be closed with it.
  std::unique_ptr<ByteSource> openinput(int fd, bool owned);
  // Why a file of `kind` with `id` can be no output, or nullptr.
  const char* refusal(FileKind kind, const FileId& id) const;
  // Whether the file system of `folder` (whose id is `id`, its name ending
  // in a separator, or "" for the current one) takes names that differ only in case for the same:
  // asked of it once for each folder.
  bool foldscase(const std::string& folder, const FileId& id);
  bool namesfold(const std::string& folder);
  // The output folder `folder` ("" for the current one, else ending in a
  // separator), open once for the run: kNoFolder where it cannot be.
  int heldfolder(const std::string& folder);
  // Output folders held open at most, and what the descriptors the system
  // allows the run leave for them once the standard streams, an input, an
  // archive inside it, the file being written and the read-ahead have theirs.
  static constexpr std::size_t kMaxFolders = 256;
  static constexpr std::size_t kOtherDescriptors = 16;
  // Puts a new empty file in the place of `name` and opens it as `a`.
  void replace(const std::string& name, Artefact& a);

  // The files this run wrote, where a link can pass for a plain file
  // (!kLinksShow): a name met again that leads to one of them is replaced,
  // not written through. Of a fixed size whatever the number of files, it
  // may take a file it never saw for one of them (which is then replaced
  // too, and nothing lost), never the other way round.
  class Written {
   public:
    void add(const FileId& id);
    bool maybe(const FileId& id) const;

   private:
    static constexpr std::size_t kWords = std::size_t{1} << 14;  // 2^20 bits, 128 KiB
    std::vector<std::uint64_t> bits_;
  };
  // Notes the output `fd` as written by this run, where that is needed.
  void written(int fd);

  Known input_;                  // the input being read
  std::vector<FileId> inputs_;   // every input the run was given, in order of their ids
  std::uint64_t madenames_ = 0;  // names made for new files so far
  Written written_;
  std::map<std::string, bool> folds_;  // foldscase() of each folder asked of
  // The output folders held open, the one used last first; and each folder
  // as it was first opened, so that one opened again is the same.
  struct Held {
    std::string folder;
    int fd;
  };
  std::list<Held> folders_;
  std::map<std::string, FileId> firstopened_;
  std::size_t holdable_ = 0;                       // folders that may be held open
  bool limited_ = false;                           // holdable_ was worked out
  std::unordered_map<std::string, FileId> asked_;  // isregular() of the FILEs, until inputs()
  std::string lastfolder_;  // the folder outputkey() asked of last, and its id
  FileId lastfolderid_;
  bool readahead_ = true;
};

}  // namespace kv1sndx

#endif
