// The clash rule of several inputs: the inputs extracted before the
// current one, each with the numbers its sounds took, so that no later one
// writes over them.
#ifndef KV1SNDX_EARLIERFILES_H
#define KV1SNDX_EARLIERFILES_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv1sndx {

class EarlierFiles {
 public:
  struct File {
    std::string key;  // the output key of its base (see Storage::outputkey)
    std::string inname;
    std::uint64_t count = 0;  // it wrote sounds 1 to count
  };

  void add(File f) {
    std::string key = f.key;
    files_.emplace(std::move(key), std::move(f));
  }
  // Those whose sounds' names can meet the names of one with `key`: one
  // key is the other and more digits ("x" and "x1": x11.wav). Found by key,
  // whatever the number of files.
  std::vector<const File*> related(const std::string& key) const;
  // Which of `related` wrote the file whose key is `namekey`, and its number.
  static const File* owner(const std::vector<const File*>& related, const std::string& namekey,
                           std::uint64_t& number);

 private:
  std::multimap<std::string, File> files_;  // by key
};

}  // namespace kv1sndx

#endif
