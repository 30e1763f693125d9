// The extraction run: the scan over an input and one numbered WAV file for
// every movie chunk in it, reported to an observer as it goes.
#ifndef KV1SNDX_KV1SNDX_H
#define KV1SNDX_KV1SNDX_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "streams.h"

namespace kv1sndx {

// Exit status of a run.
constexpr int kSuccess = 0;  // the input was read to its end
constexpr int kFailure = 1;  // the run stopped on a failure
constexpr int kMisuse = 2;   // the command line is wrong

// The name of sound `number` of a run with the base name `base`:
// base + number + ".wav", nothing between them.
std::string outputname(const std::string& base, std::uint64_t number);

// The base name the sounds of `file` get when none is given: its own path
// without the extension, so that they land next to it.
std::string basefor(const std::string& file);

// A name as a line shows it: as it is, or, where it holds a control
// character, quoted as a shell reads it back ($'a\tb.res').
std::string shown(const std::string& name);

// Past this many chunks passed by for one reason, the rest are counted.
constexpr unsigned kShownPerReason = 100;

// The inputs of one command line extracted before the current one, each
// with the numbers its sounds took: no later one may write over them.
class EarlierFiles {
 public:
  struct File {
    std::string key;  // Storage::outputkey() of its base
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

// One input's run: writes the sound of every chunk in `in` to
// outputname(base, 1), outputname(base, 2), ..., opened through `storage`,
// and tells `seen` of each event.
class Run {
 public:
  Run(ByteSource& in, const std::string& base, Storage& storage, Observer& seen)
      : in_(in), base_(base), storage_(storage), seen_(seen) {}

  // No sound is written over one of `earlier`'s; `key` is the output key
  // of this run's base.
  void avoid(const EarlierFiles& earlier, std::string key) {
    earlier_ = &earlier;
    key_ = std::move(key);
  }

  // Returns true when the input was read to its end.
  bool all();
  // Sounds 1 to this were written (or begun).
  std::uint64_t written() const { return written_; }

 private:
  ByteSource& in_;
  const std::string& base_;
  Storage& storage_;
  Observer& seen_;
  const EarlierFiles* earlier_ = nullptr;
  std::string key_;
  std::uint64_t written_ = 0;
};

}  // namespace kv1sndx

#endif
