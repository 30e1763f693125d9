// The command line: what the arguments ask the tool to do.
#ifndef KV1SNDX_CLI_H
#define KV1SNDX_CLI_H

#include <string>
#include <vector>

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
  std::vector<std::string> files;  // "-" is standard input
  std::string output;              // the base name given with -o, or ""
  bool hasoutput = false;
  std::string problem;
};

// What `args` (the arguments after the program's name) ask for.
Settings parseargs(const std::vector<std::string>& args);

// The base name the sounds of `file` get when no -o is given: its own path
// without the extension, so that they land next to it.
std::string basefor(const std::string& file);

// The text -h prints.
const char* usage();

}  // namespace kv1sndx

#endif
