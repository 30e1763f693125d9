#include "containerruns.h"

#include <algorithm>

#include "KV1SNDX.h"
#include "naming.h"
#include "nulloutput.h"

namespace kv1sndx {

namespace {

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

void Batch::ContainerRuns::found(const std::string& inname, const std::string& leaf,
                                 ByteSource& data) {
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

void Batch::ContainerRuns::damagedbytes(const std::string& inname, std::uint64_t from,
                                        std::uint64_t to, const std::string& why) {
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

}  // namespace kv1sndx
