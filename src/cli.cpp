#include "cli.h"

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "KV1SNDX.h"
#include "consolelines.h"
#include "dialogue.h"
#include "messages.h"
#include "resourcefinder.h"

namespace kv1sndx {

namespace {

Settings misuse(const std::string& problem) {
  Settings s;
  s.job = Settings::Job::misuse;
  s.problem = problem;
  return s;
}

// `leaf` in `folder`.
std::string infolder(const std::string& folder, const std::string& leaf) {
  const bool ends = !folder.empty() && std::string("/\\").find(folder.back()) != std::string::npos;
  return folder + (ends ? "" : "/") + leaf;
}

// Where the sounds of an image or archive go without -d: a folder beside
// it named after it (game.cue: game). A folder's go into one of its name
// in the current folder, "NAME-sounds" where that is the folder itself.
std::string newfolder(Storage& storage, const std::string& file, InputKind kind) {
  std::string path = file;
  while (path.size() > 1 && std::string("/\\").find(path.back()) != std::string::npos) {
    path.pop_back();
  }
  if (kind != InputKind::folder) {
    // game.iso.gz, disc.tar.xz and game.bin.ecm as game, disc and game.
    std::string base = basefor(path);
    static const char* const kCompressed[] = {".gz", ".xz", ".bz2", ".zst", ".lzma", ".lz", ".ecm"};
    for (const char* tail : kCompressed) {
      const std::string t = tail;
      if (path.size() > t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0 &&
          leafof(base).find('.') != std::string::npos) {
        base = basefor(base);
      }
    }
    return base;
  }
  const std::string leaf = leafof(path);
  const bool named = !leaf.empty() && leaf != "." && leaf != "..";
  const std::string mine = named ? leaf : "disc";
  return storage.samefile(mine, path) ? mine + "-sounds" : mine;
}

// The folder for the sounds of a resource file whose name was taken,
// named after where it was found in `file` (game.iso:BACKUP/DATA/
// CITALOG.RES: BACKUP-DATA), in letters that every file system takes.
std::string asidefolder(const std::string& file, const std::string& inname) {
  std::string folder = inname.substr(0, inname.find_last_of("/\\:"));
  if (folder.compare(0, file.size(), file) == 0) folder.erase(0, file.size());
  for (char& c : folder) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':') {
      c = '-';
    } else if (b < 0x20 || b == 0x7F || std::string("<>\"|?*'$").find(c) != std::string::npos) {
      c = '_';
    }
  }
  while (!folder.empty() && (folder[0] == '.' || folder[0] == '-')) folder.erase(0, 1);
  return folder.empty() ? "aside" : folder;
}

// Extracts or lists each resource file a search finds, as a FILE of its own
// would be, its sounds in `folder`, made when the first is found.
class Unpacked : public FoundResources {
 public:
  // `chosen` says that the user named `folder` (-d).
  Unpacked(Storage& storage, std::string file, std::string folder, bool chosen, bool listing,
           EarlierFiles& earlier, std::ostream& out, std::ostream& err)
      : storage_(storage),
        file_(std::move(file)),
        folder_(std::move(folder)),
        chosen_(chosen),
        listing_(listing),
        earlier_(earlier),
        out_(out),
        err_(err) {}

  bool complete = true;

  void found(const std::string& inname, const std::string& leaf, ByteSource& data) override {
    // A second resource file of a name met before in the same image or
    // archive: its sounds go into a folder named after its path.
    std::string folder = folder_;
    const auto first = firsts_.find(leaf);
    if (first == firsts_.end()) {
      firsts_.emplace(leaf, inname);
    } else {
      folder = infolder(folder_, asidefolder(file_, inname));
      if (!listing_) err_ << message::movedaside(inname, first->second, folder);
    }
    const std::string base = infolder(folder, basefor(leaf));
    if (listing_) {
      out_ << inname << "\n";
      complete = list(data, inname, base, out_, err_) && complete;
      return;
    }
    if (unmade_) {
      complete = false;  // said once, for the first resource file
      return;
    }
    if (!made_ || folder != folder_) {
      try {
        storage_.makefolder(folder_, chosen_);
        if (folder != folder_) storage_.makefolder(folder, false);
      } catch (const IoError& e) {
        err_ << (chosen_ ? message::cannotmakefolder(folder, e.what())
                         : message::cannotmakenewfolder(folder, e.what()));
        unmade_ = folder == folder_;
        complete = false;
        return;
      }
      made_ = true;
    }
    const std::string key = storage_.outputkey(base);
    ProgressLines lines(out_, err_, inname, false);
    Noting noting(lines, inname, spans_);
    // What the archive unpacks (and checks) is unpacked on a thread of
    // its own while the run scans and writes.
    const std::unique_ptr<ByteSource> ahead = storage_.ahead(data);
    Run run(ahead ? *ahead : data, base, storage_, noting);
    run.avoid(earlier_, key);
    complete = run.all() && complete;
    earlier_.add({key, inname, run.written()});
  }

  void noted(const std::string& inname, const std::string& what) override {
    err_ << message::noted(inname, what);
  }

  void damaged(const std::string& inname, const std::string& reason) override {
    err_ << message::damaged(inname, reason);
    complete = false;
  }

  void damagedbytes(const std::string& inname, std::uint64_t from, std::uint64_t to,
                    const std::string& why) override {
    std::vector<std::string> touched;
    const bool known = spans_.size() <= kMaxSpans;
    for (const Span& sp : spans_) {
      if (sp.inname == inname && sp.from <= to && sp.to >= from) touched.push_back(sp.file);
    }
    err_ << message::zeroed(inname, from, to, why, touched, known);
    complete = false;
  }

  void failed(const std::string& inname, const std::string& reason) override {
    err_ << message::cannotsearch(inname, reason);
    complete = false;
  }

 private:
  Storage& storage_;
  std::string file_;
  std::string folder_;
  bool chosen_;
  bool listing_;
  EarlierFiles& earlier_;
  std::ostream& out_;
  std::ostream& err_;
  bool made_ = false;
  bool unmade_ = false;  // the folder could not be made, which was said
  std::map<std::string, std::string>
      firsts_;  // each resource file's name, and where it was found first

  // Where each sound written lies in its resource file, for a damaged
  // sector found after it: as many as kMaxSpans.
  struct Span {
    std::string inname;
    std::uint64_t from = 0;
    std::uint64_t to = 0;  // its last sample
    std::string file;
  };
  static constexpr std::size_t kMaxSpans = 100000;
  std::vector<Span> spans_;

  // The lines of a run, and the spans of its sounds.
  class Noting : public Observer {
   public:
    Noting(Observer& to, const std::string& inname, std::vector<Span>& spans)
        : to_(to), inname_(inname), spans_(spans) {}
    void opened(const Recording& r) override { to_.opened(r); }
    void written(const Recording& r) override {
      if (spans_.size() <= kMaxSpans) {  // one more than that: too many to tell
        spans_.push_back({inname_, r.samplesat,
                          r.samplesat + std::max<std::uint64_t>(r.samples, 1) - 1, r.file});
      }
      to_.written(r);
    }
    void warned(const Warning& w) override { to_.warned(w); }
    void failed(const Failure& f) override { to_.failed(f); }
    void ended(bool complete) override { to_.ended(complete); }

   private:
    Observer& to_;
    const std::string& inname_;
    std::vector<Span>& spans_;
  };
};

}  // namespace

namespace {

// The long options, each as it is written out in full.
struct LongOption {
  const char* name;
  bool takesvalue;
  char shortname;  // the short option it stands for, or 0
};
constexpr LongOption kLongOptions[] = {
    {"output", true, 'o'}, {"directory", true, 'd'}, {"list", false, 'l'},
    {"help", false, 'h'},  {"version", false, 'V'},  {"no-read-ahead", false, 0},
};

// The long option that `name` is or begins uniquely, as GNU's getopt_long
// takes them (--out, --vers), or nullptr with `problem` saying why.
const LongOption* findlong(const std::string& name, std::string& problem) {
  const LongOption* found = nullptr;
  int matches = 0;
  std::string all;
  for (const LongOption& o : kLongOptions) {
    if (name == o.name) return &o;
    if (std::string(o.name).compare(0, name.size(), name) == 0) {
      all += std::string(" '--") + o.name + "'";
      found = &o;
      ++matches;
    }
  }
  if (matches == 0) problem = "unrecognized option '--" + name + "'";
  if (matches > 1) problem = "option '--" + name + "' is ambiguous; possibilities:" + all;
  return matches == 1 ? found : nullptr;
}

}  // namespace

Settings parseargs(const std::vector<std::string>& args) {
  Settings s;
  if (args.empty()) return s;
  s.job = Settings::Job::extract;
  bool help = false;
  bool version = false;
  bool options = true;  // until "--"
  const auto take = [&](char c) {
    if (c == 'h') help = true;
    if (c == 'V') version = true;
    if (c == 'l') s.job = Settings::Job::list;
  };
  // The value of -o or -d.
  const auto value = [&](char c, const std::string& v) {
    if (c == 'd') {
      s.directory = v;
      s.hasdirectory = true;
    } else {
      s.output = v;
      s.hasoutput = true;
    }
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options || a == "-" || a.empty() || a[0] != '-') {
      s.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
    } else if (a.compare(0, 2, "--") == 0) {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      std::string problem;
      const LongOption* o = findlong(name, problem);
      if (o == nullptr) return misuse(problem);
      if (!o->takesvalue && eq != std::string::npos) {
        return misuse(std::string("option '--") + o->name + "' doesn't allow an argument");
      }
      if (o->takesvalue) {
        if (eq != std::string::npos) {
          value(o->shortname, a.substr(eq + 1));
        } else if (i + 1 < args.size()) {
          value(o->shortname, args[++i]);
        } else {
          return misuse(std::string("option '--") + o->name + "' requires an argument");
        }
      } else if (o->shortname != 0) {
        take(o->shortname);
      } else {
        s.readahead = false;
      }
    } else {
      // Short options, together or apart: -l, -lo BASE, -oBASE.
      for (std::size_t k = 1; k < a.size(); ++k) {
        const char c = a[k];
        if (c == 'h' || c == 'V' || c == 'l') {
          take(c);
        } else if (c == 'o' || c == 'd') {
          if (k + 1 < a.size()) {
            value(c, a.substr(k + 1));
          } else if (i + 1 < args.size()) {
            value(c, args[++i]);
          } else {
            return misuse(std::string("option requires an argument -- '") + c + "'");
          }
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
  if (s.hasoutput && s.hasdirectory) return misuse("-o BASE and -d DIR do not go together");
  if (s.hasdirectory && s.directory.empty())
    return misuse("-d DIR needs a folder name that is not empty");
  for (const std::string& f : s.files) {
    if (f.empty()) return misuse("a FILE name is empty");
    if (f == "-" && !s.hasoutput) return misuse("'-' (standard input) needs -o BASE");
  }
  return s;
}

const char* usage() {
  return "Usage: kv1sndx                    ask for the input file and the base name\n"
         "   or: kv1sndx [-o BASE] FILE...  extract the sounds of each FILE\n"
         "   or: kv1sndx -l FILE...         list them, writing nothing\n"
         "Writes every recording in a Korvane 1 resource file as a WAV file:\n"
         "BASE1.wav, BASE2.wav, ... where BASE is FILE without its extension.\n"
         "FILE may also be the game's disc as a folder, its image (.iso, .bin,\n"
         ".cue) or an archive (.zip, .7z): each language resource file in it\n"
         "is extracted, into a new folder beside FILE named after it.\n"
         "\n"
         "  -o, --output BASE  name the files BASE1.wav, ... (one FILE only)\n"
         "  -d, --directory DIR\n"
         "                     write every file into the folder DIR\n"
         "  -l, --list         print each sound's number, byte offset, samples,\n"
         "                     seconds and file name, and a total for each FILE\n"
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
            std::ostream& err, Storage& storage) {
  const Settings s = parseargs(args);
  switch (s.job) {
    case Settings::Job::dialogue:
      return run(in, out, err, storage);
    case Settings::Job::help:
      out << usage();
      return ended(true, out, err);
    case Settings::Job::version:
      out << "kv1sndx " KV1SNDX_VERSION
             "\n"
             "Copyright (C) 2026 kv1sndx developers\n"
             "License MIT: <https://opensource.org/licenses/MIT>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
      return ended(true, out, err);
    case Settings::Job::misuse:
      err << message::misuse(s.problem);
      return kMisuse;
    case Settings::Job::extract:
    case Settings::Job::list:
      break;
  }
  const bool listing = s.job == Settings::Job::list;
  // What each FILE is: a folder, a pipe or the like (read as a resource
  // file), or a regular file, which is what its first bytes say. Those are
  // looked at as it is read, or before where the command line needs to know.
  std::vector<InputKind> kinds(s.files.size(), InputKind::resource);
  std::vector<bool> looked(s.files.size(), true);
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    const std::string& file = s.files[i];
    if (file == "-") continue;
    if (storage.isregular(file)) {
      looked[i] = false;
    } else if (storage.isfolder(file)) {
      kinds[i] = InputKind::folder;
    }
  }
  const auto lookat = [&](std::size_t i) {
    if (!looked[i]) kinds[i] = inputkind(storage, s.files[i]);
    looked[i] = true;
    return kinds[i];
  };
  if (s.hasoutput && lookat(0) != InputKind::resource) {
    err << message::misuse("-o BASE does not go with a disc, an image or an archive (" +
                           s.files[0] + "): its files are named after each resource file in it");
    return kMisuse;
  }
  // A resource file's sounds go beside it, or into -d's folder.
  const auto basefile = [&](const std::string& file) {
    if (s.hasoutput) return s.output;
    if (!s.hasdirectory) return basefor(file);
    return infolder(s.directory, basefor(leafof(file)));
  };
  std::vector<std::string> keys(s.files.size());
  // FILEs whose sounds would take the same names are refused before any
  // is written, and before -d's folder is made: where it is not there
  // yet, its names are told apart as given, and again as the folder's own
  // once it is made.
  const auto clash = [&] {
    std::unordered_map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < s.files.size(); ++i) {
      if (kinds[i] != InputKind::resource) continue;
      keys[i] = storage.outputkey(basefile(s.files[i]));
      const auto [at, fresh] = first.emplace(keys[i], i);
      // Only two resource files clash: an image's sounds go into a folder.
      if (fresh || lookat(i) != InputKind::resource) continue;
      if (lookat(at->second) != InputKind::resource) {
        at->second = i;
        continue;
      }
      err << message::misuse(message::samenames(s.files[at->second], s.files[i]));
      return true;
    }
    return false;
  };
  if (!listing) {
    if (clash()) return kMisuse;
    if (s.hasdirectory) {
      bool made = false;
      try {
        made = storage.makefolder(s.directory);
      } catch (const IoError& e) {
        err << message::cannotmakefolder(s.directory, e.what());
        return ended(false, out, err);
      }
      if (clash()) {
        if (made) storage.removefolder(s.directory);
        return kMisuse;
      }
    }
    storage.inputs(s.files);
  }
  storage.readahead(s.readahead);
  EarlierFiles earlier;
  bool complete = true;
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    const std::string& file = s.files[i];
    // A regular file not looked into yet is, once open; a resource file is
    // then read from that one opening.
    std::unique_ptr<ByteSource> inf;
    if (!looked[i]) {
      looked[i] = true;
      try {
        inf = storage.openin(file);
        if (holdsimage(*inf)) {
          kinds[i] = InputKind::container;
          inf.reset();
        }
      } catch (const IoError&) {
        inf.reset();  // opened again below, which says why it cannot be
      }
    }
    if (kinds[i] != InputKind::resource) {
      const std::string folder = s.hasdirectory ? s.directory : newfolder(storage, file, kinds[i]);
      Unpacked unpacked(storage, file, folder, s.hasdirectory, listing, earlier, out, err);
      const Searched seen = findresources(storage, file, kinds[i], unpacked);
      if (seen.found == 0 && unpacked.complete) {
        err << message::noresources(file, seen.otherres, seen.moreres);
        if (!seen.images.empty()) err << message::unsearched(file, seen.images);
        if (seen.latesession > 0) err << message::latesession(file, seen.latesession);
        unpacked.complete = false;
      }
      complete = unpacked.complete && complete;
      continue;
    }
    const bool fromstdin = file == "-";
    const std::string inname = fromstdin ? "standard input" : file;
    try {
      if (!inf) inf = fromstdin ? storage.openstdin() : storage.openin(file);
    } catch (const IoError& e) {
      err << message::cannotread(inname, e.what());
      complete = false;
      continue;
    }
    const std::string base = basefile(file);
    if (listing) {
      complete = list(*inf, inname, base, out, err) && complete;
      continue;
    }
    // Standard output carries the progress lines alone.
    ProgressLines lines(out, err, inname, false);
    Run run(*inf, base, storage, lines);
    run.avoid(earlier, keys[i]);
    complete = run.all() && complete;
    earlier.add({keys[i], inname, run.written()});
    if (run.written() == 0 && !fromstdin && imagename(mountedname(leafof(file)))) {
      err << message::noimage(inname);
    }
  }
  return ended(complete, out, err);
}

}  // namespace kv1sndx
