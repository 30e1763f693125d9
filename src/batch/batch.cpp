#include "batch.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "KV1SNDX.h"
#include "naming.h"

namespace kv1sndx {

namespace {

// Files that keep nothing: what a listing extracts into.
class NullOutput : public OutputFiles {
 public:
  std::unique_ptr<ByteSink> openout(const std::string& /*name*/) override {
    return std::make_unique<Sink>();
  }

 private:
  class Sink : public ByteSink {
   public:
    void write(const std::uint8_t* /*p*/, std::size_t /*n*/) override {}
    void patch(std::uint64_t /*offset*/, const std::uint8_t* /*p*/, std::size_t /*n*/) override {}
    void finish() override {}
    Discarded discard() noexcept override { return {}; }
  };
};

// The folder for the sounds of a resource file whose name was taken,
// named after where it was found in `file` (game.iso:BACKUP/DATA/
// CITALOG.RES: BACKUP-DATA), in letters that every file system takes.
std::string asidefolder(const std::string& file, const std::string& inname) {
  std::string path = inname.substr(0, inname.find_last_of(std::string(kSeparators) + ":"));
  if (path.compare(0, file.size(), file) == 0) path.erase(0, file.size());
  // Its folders one after another, "." dropped and ".." as "up", so that
  // ./CITALOG.RES and ../CITALOG.RES go apart.
  std::string folder;
  std::string part;
  const auto take = [&] {
    if (part == "..") part = "up";
    if (!part.empty() && part != ".") folder += (folder.empty() ? "" : "-") + part;
    part.clear();
  };
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if (isseparator(c) || c == ':') {
      take();
    } else if (b < 0x20 || b == 0x7F || std::string("<>\"|?*'$").find(c) != std::string::npos) {
      part += '_';
    } else {
      part += c;
    }
  }
  take();
  while (!folder.empty() && (folder[0] == '.' || folder[0] == '-')) folder.erase(0, 1);
  return folder.empty() ? "aside" : folder;
}

}  // namespace

// Extracts or lists each resource file a search finds, as a FILE of its own
// would be, its sounds in `folder`, made when the first is found.
class Batch::ContainerRuns : public FoundResources {
 public:
  // `chosen` says that the user named `folder` (-d).
  ContainerRuns(Storage& storage, BatchObserver& seen, std::string file, std::string folder,
                bool chosen, bool listing, Clashes& earlier)
      : storage_(storage),
        seen_(seen),
        file_(std::move(file)),
        folder_(std::move(folder)),
        chosen_(chosen),
        listing_(listing),
        earlier_(earlier) {}

  bool complete = true;

  void found(const std::string& inname, const std::string& leaf, ByteSource& data) override {
    // A second resource file of a name met before in the same image or
    // archive: its sounds go into a folder named after its path.
    // The game's own copy of a name takes it wherever it comes.
    std::string folder = folder_;
    const auto first = firsts_.find(leaf);
    const auto game = gamecopies_.find(leaf);
    if (first == firsts_.end() && (game == gamecopies_.end() || game->second == inname)) {
      firsts_.emplace(leaf, inname);
    } else {
      folder = infolder(folder_, asidefolder(file_, inname));
      const bool later = first == firsts_.end();  // the game's own copy comes after it
      if (!listing_) seen_.movedaside(inname, later ? game->second : first->second, folder, later);
    }
    const std::string base = infolder(folder, basefor(leaf));
    if (listing_) {
      NullOutput nowhere;
      complete = Run(data, base, nowhere, seen_.starting(inname, true)).readtoend() && complete;
      return;
    }
    if (unmade_) {
      complete = false;  // said once, for the first resource file
      return;
    }
    if (!made_ || folder != folder_) {
      try {
        if (!folder_.empty()) storage_.makefolder(folder_, chosen_);
        if (folder != folder_) storage_.makefolder(folder, false);
      } catch (const IoError& e) {
        seen_.cannotmakefolder(folder, e.what(), chosen_);
        unmade_ = folder == folder_;
        complete = false;
        return;
      }
      made_ = true;
    }
    const std::string key = storage_.outputkey(base);
    SpanRecorder noting(seen_.starting(inname, true), inname, spans_);
    // What the archive unpacks (and checks) is unpacked on a thread of
    // its own while the run scans and writes.
    const std::unique_ptr<ByteSource> ahead = storage_.ahead(data);
    Run run(ahead ? *ahead : data, base, storage_, noting);
    const Clashes::Taken taken = earlier_.before(key);
    run.avoid(taken);
    complete = run.readtoend() && complete;
    earlier_.add({key, inname, run.written()});
  }

  void gamecopy(const std::string& inname, const std::string& leaf) override {
    gamecopies_.emplace(leaf, inname);
  }

  void noted(const std::string& inname, const std::string& what) override {
    seen_.noted(inname, what);
  }

  void damaged(const std::string& inname, const std::string& reason) override {
    seen_.damaged(inname, reason);
    complete = false;
  }

  void damagedbytes(const std::string& inname, std::uint64_t from, std::uint64_t to,
                    const std::string& why) override {
    std::vector<std::string> touched;
    const bool known = spans_.size() <= kMaxSpans;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> in;  // the sounds' spans there
    for (const Span& sp : spans_) {
      if (sp.inname == inname && sp.from <= to && sp.to >= from) {
        touched.push_back(sp.file);
        in.emplace_back(sp.from, sp.to);
      }
    }
    // Bytes that lie in no sound written: a chunk's header there, zeroed,
    // would have made the tool miss its recording.
    std::sort(in.begin(), in.end());
    std::uint64_t next = from;
    for (const auto& [a, b] : in) {
      if (a > next) break;
      next = std::max(next, b + 1);
    }
    const bool lost = known && !touched.empty() && next <= to;
    seen_.zeroed(inname, from, to, why, touched, known, lost);
    complete = false;
  }

  void failed(const std::string& inname, const std::string& reason) override {
    seen_.searchfailed(inname, reason);
    complete = false;
  }

 private:
  Storage& storage_;
  BatchObserver& seen_;
  std::string file_;
  std::string folder_;
  bool chosen_;
  bool listing_;
  Clashes& earlier_;
  bool made_ = false;
  bool unmade_ = false;  // the folder could not be made, which was said
  // Each resource file's name, and where it was found first.
  std::map<std::string, std::string> firsts_;
  // The game's own copy of a name, where another of it comes first.
  std::map<std::string, std::string> gamecopies_;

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

  // The events of a run, passed on, and the spans of its sounds.
  class SpanRecorder : public Observer {
   public:
    SpanRecorder(Observer& to, const std::string& inname, std::vector<Span>& spans)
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

InputKind Batch::lookat(std::size_t i) {
  if (!looked_[i] && streams_[i]) {
    // Opened once, and what it holds told by its first bytes, kept.
    const std::string& file = s_.files[i];
    try {
      held_[i] =
          std::make_unique<HeldInput>(file == "-" ? storage_.openstdin() : storage_.openin(file));
      kinds_[i] = held_[i]->kind();
    } catch (const IoError&) {
      held_[i].reset();  // opened again as a resource file, which says why it cannot be
    }
  } else if (!looked_[i]) {
    kinds_[i] = inputkind(storage_, s_.files[i]);
  }
  looked_[i] = true;
  return kinds_[i];
}

std::string Batch::basefile(const std::string& file) const {
  // A resource file's sounds go beside it, or into the chosen folder.
  if (s_.hasoutput) return s_.output;
  if (!s_.hasdirectory) return basefor(file);
  return infolder(s_.directory, basefor(leafof(file)));
}

bool Batch::clash() {
  std::unordered_map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < s_.files.size(); ++i) {
    if (kinds_[i] != InputKind::resource) continue;
    keys_[i] = storage_.outputkey(basefile(s_.files[i]));
    const auto [at, fresh] = first.emplace(keys_[i], i);
    // Only two resource files clash: an image's sounds go into a folder.
    if (fresh || lookat(i) != InputKind::resource) continue;
    if (lookat(at->second) != InputKind::resource) {
      at->second = i;
      continue;
    }
    seen_.refused({Refusal::Kind::samenames, s_.files[at->second], s_.files[i]});
    return true;
  }
  return false;
}

// The folder in the current one for the sounds of the disc image or
// archive that the FILE `file` streams (a disc in its drive, a pipe): named
// after its volume's label where it has one, else after the FILE, in
// letters every file system takes; never the FILE itself.
std::string Batch::streamfolder(const std::string& file, const std::string& label) {
  std::string name = label.empty() ? basefor(leafof(file)) : label;
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (isseparator(c) || b < 0x20 || b >= 0x7F ||
        std::string(":<>\"|?*'$").find(c) != std::string::npos) {
      c = '_';
    }
  }
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  if (name.empty()) name = "disc";
  return storage_.samefile(name, file) || storage_.isspecial(name) ? name + "-sounds" : name;
}

// Where the sounds of an image or archive go without a chosen folder: a
// folder beside it named after it (game.cue: game). A folder's go into one
// of its name in the current folder, "NAME-sounds" where that is the
// folder itself.
std::string Batch::newfolder(const std::string& file, InputKind kind, const HeldInput* held) {
  if (held != nullptr) return streamfolder(file, held->label());
  std::string path = file;
  while (path.size() > 1 && isseparator(path.back())) path.pop_back();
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
  return storage_.samefile(mine, path) ? mine + "-sounds" : mine;
}

Batch::Outcome Batch::run() {
  const std::size_t n = s_.files.size();
  // What each FILE is: a folder, a pipe or the like (read as a resource
  // file), or a regular file, which is what its first bytes say. Those are
  // looked at as it is read, or before where the batch needs to know.
  kinds_.assign(n, InputKind::resource);
  looked_.assign(n, true);
  keys_.assign(n, std::string());
  streams_.assign(n, false);
  held_.clear();
  held_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& file = s_.files[i];
    if (i < s_.kinds.size()) {
      kinds_[i] = s_.kinds[i];
    } else if (storage_.isregular(file)) {
      looked_[i] = false;
    } else if (file != "-" && storage_.isfolder(file)) {
      kinds_[i] = InputKind::folder;
    } else if (file == "-" || storage_.isspecial(file)) {
      looked_[i] = false;
      streams_[i] = true;
    }
  }
  if (s_.hasoutput && n > 0 && lookat(0) != InputKind::resource) {
    seen_.refused({Refusal::Kind::outputforimage, s_.files[0], ""});
    return Outcome::refused;
  }
  // FILEs whose sounds would take the same names are refused before any
  // is written, and before the chosen folder is made: where it is not
  // there yet, its names are told apart as given, and again as the
  // folder's own once it is made.
  bool made = false;  // the chosen folder, by this run
  if (!s_.listing) {
    if (clash()) return Outcome::refused;
    if (s_.hasdirectory) {
      try {
        made = storage_.makefolder(s_.directory);
      } catch (const IoError& e) {
        seen_.cannotmakefolder(s_.directory, e.what(), true);
        return Outcome::incomplete;
      }
      if (clash()) {
        if (made) storage_.removefolder(s_.directory);
        return Outcome::refused;
      }
    }
    storage_.inputs(s_.files);
  }
  storage_.readahead(s_.readahead);
  Clashes earlier;
  bool complete = true;
  for (std::size_t i = 0; i < n; ++i) {
    // A regular file not looked into yet is, once open; a resource file is
    // then read from that one opening.
    std::unique_ptr<ByteSource> inf;
    if (streams_[i]) {
      lookat(i);
      if (kinds_[i] == InputKind::resource) inf = std::move(held_[i]);
    } else if (!looked_[i]) {
      looked_[i] = true;
      try {
        inf = storage_.openin(s_.files[i]);
        if (holdsimage(*inf)) {
          kinds_[i] = InputKind::container;
          inf.reset();
        }
      } catch (const IoError&) {
        inf.reset();  // opened again, which says why it cannot be
      }
    }
    const bool read = kinds_[i] == InputKind::resource ? resource(i, std::move(inf), earlier)
                                                       : container(i, earlier);
    complete = read && complete;
  }
  // A folder made for sounds of which none came (a CHD refused, nothing
  // found) is not left behind empty.
  if (made) storage_.removefolder(s_.directory);
  return complete ? Outcome::complete : Outcome::incomplete;
}

bool Batch::container(std::size_t i, Clashes& earlier) {
  const std::string& file = s_.files[i];
  const std::string folder = s_.hasdirectory ? s_.directory
                             : s_.folders    ? newfolder(file, kinds_[i], held_[i].get())
                                             : std::string();
  ContainerRuns unpacked(storage_, seen_, file, folder, s_.hasdirectory, s_.listing, earlier);
  const Searched seen = findresources(storage_, file, kinds_[i], unpacked, held_[i].get());
  held_[i].reset();
  if (seen.found == 0 && unpacked.complete) {
    seen_.nothingfound(file, seen);
    return false;
  }
  return unpacked.complete;
}

bool Batch::resource(std::size_t i, std::unique_ptr<ByteSource> inf, Clashes& earlier) {
  const std::string& file = s_.files[i];
  const bool fromstdin = file == "-";
  const std::string inname = fromstdin ? "standard input" : file;
  try {
    if (!inf) inf = fromstdin ? storage_.openstdin() : storage_.openin(file);
  } catch (const IoError& e) {
    seen_.cannotread(inname, e.what());
    return false;
  }
  const std::string base = basefile(file);
  // A scratched disc's sectors that could not be read, read as zeros.
  const auto scratches = [&] {
    const std::vector<ByteSource::Unreadable> spans = inf->unreadable();
    for (const ByteSource::Unreadable& u : spans) {
      seen_.zeroed(inname, u.from, u.from + u.size - 1, "the disc could not be read there", {},
                   false, false);
    }
    return spans.empty();
  };
  if (s_.listing) {
    NullOutput nowhere;
    const bool complete = Run(*inf, base, nowhere, seen_.starting(inname, false)).readtoend();
    return scratches() && complete;
  }
  Run run(*inf, base, storage_, seen_.starting(inname, false));
  const Clashes::Taken taken = earlier.before(keys_[i]);
  run.avoid(taken);
  bool complete = run.readtoend();
  earlier.add({keys_[i], inname, run.written()});
  complete = scratches() && complete;
  if (run.written() == 0 && !fromstdin && imagename(mountedname(leafof(file)))) {
    seen_.noimage(inname);
  }
  return complete;
}

}  // namespace kv1sndx
