// Runs the built kv1sndx binary as a user would: in a folder of its own,
// with the answers to its prompts piped in.
#ifndef KV1SNDX_TESTKIT_TOOL_H
#define KV1SNDX_TESTKIT_TOOL_H

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resbuilder.h"

namespace kv1sndx::testkit {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
  // With ToolOptions::stdinfile: where the tool left that file's offset.
  long long stdinoffset = -1;
};

struct ToolOptions {
  // The command line after the program's name.
  std::vector<std::string> args;
  // What standard input carries; nullopt closes it altogether.
  std::optional<std::string> answers;
  // Standard input opened on this file instead (answers is then unused).
  std::optional<std::filesystem::path> stdinfile;
  // The tool sees an empty /dev, so that no null device can be opened (in
  // a mount namespace of its own; see canhidedev()).
  bool nodev = false;
  // RLIMIT_FSIZE for the tool; 0 for none.
  long filesizelimit = 0;
  // RLIMIT_NOFILE for the tool (the descriptors it may hold); 0 for none.
  long descriptorlimit = 0;
  // The tool can make no thread: the system refuses every one (a seccomp
  // filter; see canrefusethreads()).
  bool nothreads = false;
  // Whether SIGXFSZ is ignored, so that a file grown too large is a write error.
  bool ignorexfsz = true;
  // Standard output goes to this file instead of one the runner reads.
  std::optional<std::filesystem::path> stdoutpath;
  // Standard error goes to this file (opened for writing) instead.
  std::optional<std::filesystem::path> stderrpath;
  // Standard output and error closed, as a daemon or a careless script starts it.
  bool closeout = false;
  bool closeerr = false;
  // The tool is killed (by SIGALRM) if it runs longer than this.
  unsigned seconds = 60;
  // Variables set in the tool's environment (name, value).
  std::vector<std::pair<std::string, std::string>> env;
};

// The tool while it runs.
class RunningTool {
 public:
  RunningTool(int pid, std::filesystem::path out, std::filesystem::path err, int input = -1)
      : pid_(pid), out_(std::move(out)), err_(std::move(err)), input_(input) {}
  void signal(int sig) const;
  // Waits for the tool to end.
  ToolRun wait();

 private:
  int pid_;
  std::filesystem::path out_;
  std::filesystem::path err_;
  int input_;  // the parent's descriptor of ToolOptions::stdinfile, or -1
};

RunningTool starttool(const std::filesystem::path& dir, const ToolOptions& options);

// Runs the tool (KV1SNDX_EXE, or the one built here) with `dir` as its
// working folder; KV1SNDX_RUNNER names a program to run it through.
ToolRun runtool(const std::filesystem::path& dir, const ToolOptions& options);

// Whether the tool under test is a Windows program (run through Wine).
bool windows();

// The variables that load the shared library `library` into a Linux tool
// before every other (LD_PRELOAD), one built with AddressSanitizer too.
std::vector<std::pair<std::string, std::string>> preloading(const std::string& library);

// Whether ToolOptions::nothreads can be had here: a Linux tool on x86-64.
bool canrefusethreads();

// Whether ToolOptions::nodev can be had here: a Linux tool, and the right
// to make a mount namespace (root) in which /dev can be hidden (tried).
bool canhidedev();

// A fresh empty folder, removed again when the object goes.
class TempDir {
 public:
  TempDir();
  // In `base`, where it is a folder; else in the system's temporary folder.
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void writefile(const std::filesystem::path& p, const Bytes& bytes);
Bytes readfile(const std::filesystem::path& p);

// Reads `wav` back with Python's wave module and compares its samples with
// `samples`; returns what the reader said is wrong, or "".
std::string wavcheck(const std::filesystem::path& wav, const Bytes& samples);

}  // namespace kv1sndx::testkit

#endif
