// The run's files on disk.
#ifndef KV1SNDX_DISKFILE_H
#define KV1SNDX_DISKFILE_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fileio.h"
#include "platform.h"

namespace kv1sndx {

// Files on disk, opened in binary mode. An output must be a regular file
// (opening one never waits), and must not be the input file itself by
// another name or a link: truncating it would destroy the sounds still to be
// read. An output name that leads to a file written earlier in the run gets
// a new file of its own. A folder is no input.
class DiskStorage : public Storage {
 public:
  std::unique_ptr<ByteSource> openin(const std::string& name) override;
  std::unique_ptr<ByteSource> openstdin() override;
  std::unique_ptr<ByteSink> openout(const std::string& name) override;

 private:
  struct Known {
    bool known = false;
    FileId id;
  };
  // Notes an output this run created, known by name until the first output
  // name that is there already makes the identities matter.
  void written(int fd, const std::string& name);
  // Whether `id` is an output written earlier in this run.
  bool writtenbefore(const FileId& id);
  // Opens the input as `fd`, which `owned` says is to be closed with it.
  std::unique_ptr<ByteSource> openinput(int fd, bool owned);

  Known input_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> written_;
  // Outputs this run created while no output name was there already: a new
  // file can only be met again through such a name, so asking the system
  // who each one is can wait until then.
  std::vector<std::string> unasked_;
  bool asking_ = false;
};

}  // namespace kv1sndx

#endif
