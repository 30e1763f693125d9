// What the console shows of a run: a progress line for each file on
// standard output, or a listing's columns, and the warnings and errors on
// standard error, worded by messages.h.
#ifndef KV1SNDX_CONSOLELINES_H
#define KV1SNDX_CONSOLELINES_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "KV1SNDX.h"
#include "events.h"
#include "streams.h"

namespace kv1sndx {

// "File: NAME   \tSize: N KB" as each file is created; `dialogue` also says
// on standard output that an output could not be opened, as the
// dialogue always has.
class ProgressLines : public Observer {
 public:
  ProgressLines(std::ostream& out, std::ostream& err, const std::string& inname, bool dialogue)
      : out_(out), err_(err), inname_(inname), dialogue_(dialogue) {}

  void opened(const Recording& r) override;
  void warned(const Warning& w) override;
  void failed(const Failure& f) override;

 protected:
  std::ostream& out_;
  std::ostream& err_;
  const std::string& inname_;

 private:
  bool dialogue_;
};

// A line for each sound once written, with its number, byte offset,
// samples, seconds and file name in aligned columns that hold no tab, a
// head (printed when made) and a total.
class Listing : public ProgressLines {
 public:
  Listing(std::ostream& out, std::ostream& err, const std::string& inname);

  void opened(const Recording& /*r*/) override {}
  void written(const Recording& r) override;
  void ended(bool complete) override;

 private:
  std::uint64_t chunks_ = 0;
  std::uint64_t samples_ = 0;
};

// Extracts every chunk in `in` through `storage` with a progress line for
// each on `out`, the warnings and errors on `err`, naming `inname`.
// Returns true when the input was read to its end.
bool extract(ByteSource& in, const std::string& inname, const std::string& base, Storage& storage,
             std::ostream& out, std::ostream& err);

// Lists what extract() would write, writing nothing.
bool list(ByteSource& in, const std::string& inname, const std::string& base, std::ostream& out,
          std::ostream& err);

}  // namespace kv1sndx

#endif
