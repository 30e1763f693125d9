#include "batch.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "KV1SNDX.h"
#include "containerruns.h"
#include "naming.h"
#include "nulloutput.h"

namespace kv1sndx {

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
    seen_.reading(s_.files[i]);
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
  const std::string inname = fromstdin ? kStandardInput : file;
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
