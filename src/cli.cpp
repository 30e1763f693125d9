#include "cli.h"

namespace kv1sndx {

namespace {

Settings misuse(const std::string& problem) {
  Settings s;
  s.job = Settings::Job::misuse;
  s.problem = problem;
  return s;
}

}  // namespace

Settings parseargs(const std::vector<std::string>& args) {
  Settings s;
  if (args.empty()) return s;
  s.job = Settings::Job::extract;
  bool help = false;
  bool version = false;
  bool options = true;  // until "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      s.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
    } else if (a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--list") {
      s.job = Settings::Job::list;
    } else if (a == "--output" || a.compare(0, 9, "--output=") == 0) {
      if (a.size() > 8) {
        s.output = a.substr(9);
      } else if (i + 1 < args.size()) {
        s.output = args[++i];
      } else {
        return misuse("option '--output' requires an argument");
      }
      s.hasoutput = true;
    } else if (a.compare(0, 2, "--") == 0) {
      return misuse("unrecognized option '" + a + "'");
    } else {
      // Short options, together or apart: -l, -lo BASE, -oBASE.
      for (std::size_t k = 1; k < a.size(); ++k) {
        const char c = a[k];
        if (c == 'h') {
          help = true;
        } else if (c == 'V') {
          version = true;
        } else if (c == 'l') {
          s.job = Settings::Job::list;
        } else if (c == 'o') {
          if (k + 1 < a.size()) {
            s.output = a.substr(k + 1);
          } else if (i + 1 < args.size()) {
            s.output = args[++i];
          } else {
            return misuse("option requires an argument -- 'o'");
          }
          s.hasoutput = true;
          break;
        } else {
          return misuse(std::string("invalid option -- '") + c + "'");
        }
      }
    }
  }
  if (help) s.job = Settings::Job::help;
  if (help || version) {
    if (!help) s.job = Settings::Job::version;
    return s;
  }
  if (s.files.empty()) return misuse("no FILE given");
  if (s.hasoutput && s.files.size() != 1) return misuse("-o BASE goes with exactly one FILE");
  if (s.hasoutput && s.output.empty()) return misuse("-o BASE needs a base name that is not empty");
  for (const std::string& f : s.files) {
    if (f.empty()) return misuse("a FILE name is empty");
    if (f == "-" && !s.hasoutput) return misuse("'-' (standard input) needs -o BASE");
  }
  return s;
}

std::string basefor(const std::string& file) {
  // Windows takes both slashes; on Unix a backslash in a name is rare, and
  // taking it for one only keeps the base from ending inside a folder's name.
  const std::size_t slash = file.find_last_of("/\\");
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = file.rfind('.');
  // A name that starts with its only dot (".res") has no extension.
  if (dot == std::string::npos || dot <= name) return file;
  return file.substr(0, dot);
}

const char* usage() {
  return "Usage: kv1sndx                    ask for the input file and the base name\n"
         "   or: kv1sndx [-o BASE] FILE...  extract the sounds of each FILE\n"
         "   or: kv1sndx -l FILE...         list them, writing nothing\n"
         "Writes every recording in a Korvane 1 resource file as a WAV file:\n"
         "BASE1.wav, BASE2.wav, ... where BASE is FILE without its extension.\n"
         "\n"
         "  -o, --output BASE  name the files BASE1.wav, ... (one FILE only)\n"
         "  -l, --list         print each sound's number, byte offset, samples,\n"
         "                     seconds and file name, and a total for each FILE\n"
         "  -h, --help         show this text and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "FILE '-' reads standard input and needs -o. '--' ends the options.\n"
         "Exit status: 0 when every FILE was read to its end, 1 when a run\n"
         "failed, 2 when the command line is wrong.\n";
}

}  // namespace kv1sndx
