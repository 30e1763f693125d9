// What --json prints: everything a batch found and wrote, as one JSON
// document on standard output once the batch is over, while every warning
// and error still goes to standard error as it comes, byte for byte as
// without --json. The field names are the manual page's and stay as they
// are.
#ifndef KV1SNDX_JSONREPORT_H
#define KV1SNDX_JSONREPORT_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "consolelines.h"
#include "events.h"

namespace kv1sndx {

// `text` as a JSON string, quotes and all: valid UTF-8 whatever its bytes,
// each byte that begins no UTF-8 sequence as U+FFFD.
std::string jsonstring(const std::string& text);

class JsonReport : public BatchObserver {
 public:
  JsonReport(std::ostream& err, bool listing);
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;
  JsonReport(JsonReport&&) = delete;
  JsonReport& operator=(JsonReport&&) = delete;
  ~JsonReport() override;

  // The document for a batch that ended with the exit status `status`.
  std::string document(int status) const;

  void reading(const std::string& file) override;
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
  // A message as a JSON object: its kind, what it is about, its values
  // (each a name and its JSON text) and, added when it is kept, the
  // sentence the console wrote for it.
  struct Said {
    std::string kind;
    std::string about;
    std::vector<std::pair<std::string, std::string>> values;
    std::string sentence;
  };
  struct Resource {
    std::string name;  // as the messages name it
    bool found = false;
    std::vector<Recording> sounds;
    std::vector<Said> said;
    bool ended = false;
    bool complete = false;
  };
  struct Input {
    std::string file;
    std::vector<Resource> resources;
    std::vector<Said> said;
  };
  class RunSeen;

  // What the console's lines have just written to standard error, passed
  // on and kept as the sentence of `s`, in the current run's messages
  // where `inrun`, else in the FILE's (the batch's before any FILE).
  void keep(Said s, bool inrun = false);
  std::string object(const Said& s) const;
  std::string messages(const std::vector<Said>& said, std::size_t depth) const;
  std::string object(const Resource& r, const std::string& file) const;

  std::ostream& err_;
  bool listing_;
  std::ostringstream written_;  // the console's standard error, until passed on
  std::ostream nowhere_;        // its standard output, which writes nothing
  ConsoleBatch console_;
  std::unique_ptr<RunSeen> run_;
  std::vector<Said> said_;  // before the first FILE
  std::vector<Input> inputs_;
};

}  // namespace kv1sndx

#endif
