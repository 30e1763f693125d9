/*
 * Turns the command line into a Settings value and then carries it out. parseargs walks the
 * arguments once, gathering switches and values, and checks how they combine only after the walk,
 * because options and FILEs may come in any order. A wrong command line comes back as a job with a
 * message, not as an exception. runtool answers help, version and misuse itself, hands the
 * dialogue on, and runs extract and list through one Batch, whose observer makes either plain
 * lines or a JSON document.
 */
#include "cli.h"

#include <ostream>
#include <utility>

#include "batch.h"
#include "consolelines.h"
#include "dialogue.h"
#include "jsonreport.h"
#include "messages.h"

namespace kv1sndx {

namespace {

// Starts from fresh Settings, so nothing parsed up to then goes along, not even --json: runtool
// reports misuse as plain text on `err` in either case.
Settings misuse(const std::string& problem) {
  Settings s;
  s.job = Settings::Job::misuse;
  s.problem = problem;
  return s;
}

// The long options, each as it is written out in full.
struct LongOption {
  // Without the leading dashes, which findlong puts back in its messages.
  const char* name;
  bool takesvalue;
  char code;  // the short option it stands for, or a letter of no short one
};
constexpr LongOption kLongOptions[] = {
    {"output", true, 'o'},         {"directory", true, 'd'}, {"list", false, 'l'},
    {"json", false, 'j'},          {"help", false, 'h'},     {"version", false, 'V'},
    {"no-read-ahead", false, 'r'},
};

// The long option that `name` is or begins uniquely, as GNU's getopt_long
// takes them (--out, --vers), or nullptr with `problem` saying why.
const LongOption* findlong(const std::string& name, std::string& problem) {
  const LongOption* found = nullptr;
  int matches = 0;
  std::string all;
  for (const LongOption& o : kLongOptions) {
    // An exact name wins at once, so an option stays reachable even if its name also begins a
    // longer one.
    if (name == o.name) return &o;
    if (std::string(o.name).compare(0, name.size(), name) == 0) {
      all += std::string(" '--") + o.name + "'";
      found = &o;
      ++matches;
    }
  }
  if (matches == 0) problem = "unrecognized option '--" + name + "'";
  // The names in the table all differ in their first letter, so only an empty name is ambiguous:
  // "--=x" matches all of them. A new option sharing a first letter makes short forms that work
  // today ambiguous.
  if (matches > 1) problem = "option '--" + name + "' is ambiguous; possibilities:" + all;
  return matches == 1 ? found : nullptr;
}

}  // namespace

Settings parseargs(const std::vector<std::string>& args) {
  Settings s;
  BatchSettings& b = s.batch;
  if (args.empty()) return s;
  s.job = Settings::Job::extract;
  bool help = false;
  bool version = false;
  bool options = true;  // until "--"
  // Job, JSON and read-ahead take effect here, but help and version are only noted: a later -l
  // sets the job again, and they must still win after the loop.
  const auto take = [&](char c) {
    if (c == 'h') help = true;
    if (c == 'V') version = true;
    if (c == 'l') s.job = Settings::Job::list;
    if (c == 'j') s.json = true;
    if (c == 'r') b.readahead = false;
  };
  // The value of -o or -d.
  const auto value = [&](char c, const std::string& v) {
    // The has... flags record that the option was given, apart from its text, so that `--output=`
    // with nothing after it can be refused below. A repeated option overwrites the earlier value.
    if (c == 'd') {
      b.directory = v;
      b.hasdirectory = true;
    } else {
      b.output = v;
      b.hasoutput = true;
    }
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The test for an empty argument has to come before a[0] is looked at. An empty argument is
    // kept as a FILE here and refused after the loop.
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      b.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
    } else if (a.compare(0, 2, "--") == 0) {
      const std::size_t eq = a.find('=');
      // The name lies between the dashes and the first '=': in "--output=a=b" `eq` is 8, so six
      // characters from position 2 give "output", and the value is "a=b".
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      std::string problem;
      const LongOption* o = findlong(name, problem);
      if (o == nullptr) return misuse(problem);
      if (!o->takesvalue && eq != std::string::npos) {
        return misuse(std::string("option '--") + o->name + "' doesn't allow an argument");
      }
      if (o->takesvalue) {
        if (eq != std::string::npos) {
          value(o->code, a.substr(eq + 1));
        } else if (i + 1 < args.size()) {
          // The next argument is taken whatever it looks like, even with a leading dash, and ++i
          // keeps the loop from reading it again as an option or a FILE.
          value(o->code, args[++i]);
        } else {
          return misuse(std::string("option '--") + o->name + "' requires an argument");
        }
      } else {
        take(o->code);
      }
    } else {
      // Short options, together or apart: -l, -lo BASE, -oBASE.
      for (std::size_t k = 1; k < a.size(); ++k) {
        const char c = a[k];
        // take also knows 'j' and 'r', but those codes belong to long options alone; letting them
        // through here would create -j and -r.
        if (c == 'h' || c == 'V' || c == 'l') {
          take(c);
        } else if (c == 'o' || c == 'd') {
          // What follows the letter in the same argument is its value, so "-lo x" lists with base
          // "x", while "-ol" sets the base to "l" and lists nothing.
          if (k + 1 < a.size()) {
            value(c, a.substr(k + 1));
          } else if (i + 1 < args.size()) {
            value(c, args[++i]);
          } else {
            return misuse(std::string("option requires an argument -- '") + c + "'");
          }
          // The value used up the rest of this argument, so its letters must not be read as
          // options.
          break;
        } else {
          return misuse(std::string("invalid option -- '") + c + "'");
        }
      }
    }
  }
  // Help goes before version, and both go before the checks on FILEs, so "-h" alone is fine. An
  // option that cannot be parsed has already returned as misuse, even after -h.
  if (help) s.job = Settings::Job::help;
  if (help || version) {
    if (!help) s.job = Settings::Job::version;
    return s;
  }
  if (b.files.empty()) return misuse("no FILE given");
  if (b.hasoutput && b.files.size() != 1) return misuse("-o BASE goes with exactly one FILE");
  if (b.hasoutput && b.output.empty()) return misuse("-o BASE needs a base name that is not empty");
  if (b.hasoutput && b.hasdirectory) return misuse("-o BASE and -d DIR do not go together");
  if (b.hasdirectory && b.directory.empty())
    return misuse("-d DIR needs a folder name that is not empty");
  for (const std::string& f : b.files) {
    if (f.empty()) return misuse("a FILE name is empty");
    // Since -o and -d exclude each other, standard input cannot be combined with -d. This holds
    // for "-" after "--" as well, which is still standard input.
    if (f == "-" && !b.hasoutput) return misuse("'-' (standard input) needs -o BASE");
  }
  return s;
}

const char* usage() {
  return "Usage: kv1sndx                    ask for the input file and the base name\n"
         "   or: kv1sndx [-o BASE] FILE...  extract the sounds of each FILE\n"
         "   or: kv1sndx -l FILE...         list them, writing nothing\n"
         "Writes every recording in a Korvane 1 resource file as a WAV file:\n"
         "BASE1.wav, BASE2.wav, ... where BASE is FILE without its extension.\n"
         "FILE may also be the game's disc (its drive, or mounted as a folder),\n"
         "an image of it (ISO, BIN/CUE, ECM, ...) or an archive (zip, 7z, tar,\n"
         "gzip, ...), told by what it holds: each language resource file in it\n"
         "is extracted, into a folder beside FILE named after it.\n"
         "\n"
         "  -o, --output BASE  name the files BASE1.wav, ... (one FILE only)\n"
         "  -d, --directory DIR\n"
         "                     write every file into the folder DIR\n"
         "  -l, --list         print each sound's number, byte offset, samples,\n"
         "                     seconds and file name, and a total for each FILE\n"
         "      --json         print what was found and written (or, with -l,\n"
         "                     would be) as one JSON document instead\n"
         "      --no-read-ahead\n"
         "                     read the input on the run's own thread alone\n"
         "  -h, --help         show this text and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "FILE '-' reads standard input and needs -o. '--' ends the options.\n"
         "Exit status: 0 when every FILE was read to its end, 1 when a run\n"
         "failed, 2 when the command line is wrong.\n";
}

int runtool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Storage& storage, const WhyOutFailed& whyout) {
  Settings s = parseargs(args);
  switch (s.job) {
    case Settings::Job::dialogue:
      return dialogue(in, out, err, storage, whyout);
    case Settings::Job::help:
      out << usage();
      return exitstatus(true, out, err, whyout);
    case Settings::Job::version:
      // The version is joined to the text around it at compile time, so the macro has to be a
      // string literal.
      out << "kv1sndx " KV1SNDX_VERSION
             "\n"
             "Copyright (C) 2026 kv1sndx developers\n"
             "License MIT: <https://opensource.org/licenses/MIT>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
      return exitstatus(true, out, err, whyout);
    case Settings::Job::misuse:
      err << message::misuse(s.problem);
      return kMisuse;
    case Settings::Job::extract:
    case Settings::Job::list:
      break;
  }
  BatchSettings b = std::move(s.batch);
  b.listing = s.job == Settings::Job::list;
  if (s.json) {
    JsonReport report(err, b.listing);
    const Batch::Outcome outcome = Batch(std::move(b), storage, report).run();
    // The document contains the exit status, so it can be made only when the run is over. It is
    // printed for a refused batch too.
    const int status = outcome == Batch::Outcome::refused    ? kMisuse
                       : outcome == Batch::Outcome::complete ? kSuccess
                                                             : kFailure;
    out << report.document(status);
    if (status == kMisuse) return status;
    return exitstatus(status == kSuccess, out, err, whyout);
  }
  ConsoleBatch lines(out, err, b.listing);
  const Batch::Outcome outcome = Batch(std::move(b), storage, lines).run();
  // ConsoleBatch::refused has already put the reason on `err`, so only the status is left to give.
  if (outcome == Batch::Outcome::refused) return kMisuse;
  return exitstatus(outcome == Batch::Outcome::complete, out, err, whyout);
}

}  // namespace kv1sndx
