// What the console shows of a run: a progress line for each file on
// standard output, or a listing's columns, and the warnings and errors on
// standard error, worded by messages.h.
#ifndef KV1SNDX_CONSOLELINES_H
#define KV1SNDX_CONSOLELINES_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "events.h"

namespace kv1sndx {

// "File: NAME   \tSize: N KB" as each file is created; `dialogue` also says
// on standard output that an output could not be opened, as the
// dialogue always has.
class ProgressLines : public Observer {
 public:
  ProgressLines(std::ostream& out, std::ostream& err, std::string inname, bool dialogue)
      : out_(out), err_(err), inname_(std::move(inname)), dialogue_(dialogue) {}

  void opened(const Recording& r) override;
  void warned(const Warning& w) override;
  void failed(const Failure& f) override;

 protected:
  std::ostream& out_;
  std::ostream& err_;
  std::string inname_;

 private:
  bool dialogue_;
};

// `samples` at 22,050 a second, in seconds with two decimals ("1.05").
std::string secondsof(std::uint64_t samples);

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

// What the console says of a batch of FILEs: each run's lines (a listing's
// where `listing`, each found resource file's name first), and on `err`
// every message of the batch itself.
class ConsoleBatch : public BatchObserver {
 public:
  ConsoleBatch(std::ostream& out, std::ostream& err, bool listing)
      : out_(out), err_(err), listing_(listing) {}

  void refused(const Refusal& r) override;
  Observer& starting(const std::string& inname, bool found) override;
  void cannotread(const std::string& inname, const std::string& reason) override;
  void cannotmakefolder(const std::string& folder, const std::string& reason, bool chosen) override;
  void movedaside(const std::string& inname, const std::string& first, const std::string& folder,
                  bool later) override;
  void searchfailed(const std::string& inname, const std::string& reason) override;
  void noted(const std::string& inname, const std::string& what) override;
  void damaged(const std::string& inname, const std::string& reason) override;
  void zeroed(const std::string& inname, std::uint64_t from, std::uint64_t to,
              const std::string& why, const std::vector<std::string>& touched, bool known,
              bool lost) override;
  void nothingfound(const std::string& file, const Searched& seen) override;
  void noimage(const std::string& inname) override;

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool listing_;
  std::unique_ptr<ProgressLines> lines_;  // the current run's
};

}  // namespace kv1sndx

#endif
