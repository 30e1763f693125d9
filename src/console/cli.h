// The command line: what the arguments ask the tool to do, and the tool
// doing it.
#ifndef KV1SNDX_CLI_H
#define KV1SNDX_CLI_H

#include <iosfwd>
#include <string>
#include <vector>

#include "batch.h"
#include "exitstatus.h"
#include "storage.h"

namespace kv1sndx {

struct Settings {
  enum class Job {
    dialogue,  // no arguments: ask for the two names
    extract,   // extract each of `files`
    list,      // list what extracting `files` would write
    help,
    version,
    misuse,  // `problem` says what is wrong
  };
  Job job = Job::dialogue;
  // What the batch is to do: the FILEs, -o, -d, --no-read-ahead (and, for
  // the list job, listing).
  BatchSettings batch;
  bool json = false;  // --json: what was found as one JSON document on standard output
  std::string problem;
};

// What `args` (the arguments after the program's name) ask for.
Settings parseargs(const std::vector<std::string>& args);

// The text -h prints.
const char* usage();

// The whole tool as the command line `args` (without the program's name)
// asks: with no arguments the dialogue, else the files it names, listed,
// help or the version. Returns the exit status.
// `whyout` says why standard output failed, where its buffer can tell.
int runtool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Storage& storage, const WhyOutFailed& whyout = nullptr);

}  // namespace kv1sndx

#endif
