/*
 * Passes batch events to a console object that words them into a memory buffer, then sends that
 * text on to the real error stream and stores it beside structured values, so the JSON and the
 * console lines share one wording. Events build a tree of FILEs, resources and sounds, and new
 * entries go to the last FILE, or to its last resource during a run. So reading() comes before
 * what belongs to a FILE, and starting() before the events of its run. document() renders the tree
 * as text and changes nothing.
 */
#include "jsonreport.h"

#include <ostream>

#include "exitstatus.h"
#include "naming.h"

namespace kv1sndx {

namespace {

// The bytes of the UTF-8 sequence at `i` of `s`, or 0 where none begins
// there: as RFC 3629 has them, no overlong form and no surrogate.
std::size_t sequence(const std::string& s, std::size_t i) {
  // `i` must lie inside `s`, as the first byte is read before any length check; later bytes are
  // read only once all `n` are known to fit. The cast keeps bytes from 0x80 up from comparing as
  // negative.
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5
  // upwards would pass U+10FFFF, so all of these give 0. The euro sign, E2 82 AC, gives 3.
  const std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
  }
  // The second byte's range where the first allows fewer.
  const unsigned char c = at(1);
  // E0 80 80 has proper continuation bytes yet is overlong, and ED A0 80 is the surrogate U+D800:
  // only the second byte gives them away.
  if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) ||
      (b == 0xF4 && c > 0x8F)) {
    return 0;
  }
  return n;
}

std::string number(std::uint64_t n) { return std::to_string(n); }
std::string truth(bool b) { return b ? "true" : "false"; }

// The items must be JSON text already, as nothing is escaped here. A size above 1 means an item
// follows the bracket, so 1 and 2 give [1, 2].
std::string list(const std::vector<std::string>& items) {
  std::string a = "[";
  for (const std::string& i : items) {
    if (a.size() > 1) a += ", ";
    a += i;
  }
  return a + "]";
}

// `items` as a JSON array of one item a line, at `depth` steps of two
// blanks in, its brackets a step less.
std::string array(const std::vector<std::string>& items, std::size_t depth) {
  if (items.empty()) return "[]";
  const std::string in(2 * depth, ' ');
  std::string a = "[";
  for (const std::string& i : items) {
    a += a.size() > 1 ? ",\n" : "\n";
    a += in;
    a += i;
  }
  // Dropping two blanks from `in` sets the closing bracket one step out, which needs a `depth` of
  // at least 1: at depth 2 the items stand four blanks in, the bracket two.
  return a + "\n" + in.substr(2) + "]";
}

// A name as the messages give it (what the tool found inside an image or
// archive as printable() shows it, a path on disk as it is).
std::string name(const std::string& n) { return jsonstring(n); }

std::string names(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  for (const std::string& i : items) quoted.push_back(name(i));
  return list(quoted);
}

const char* headresult(HeadRead::Result r) {
  switch (r) {
    case HeadRead::Result::cutheader:
      return "cut_header";
    case HeadRead::Result::cutbefore:
      return "cut_before_samples";
    case HeadRead::Result::impossible:
      return "impossible";
    case HeadRead::Result::ok:
    case HeadRead::Result::kinds:
      break;
  }
  return "ok";
}

// The order of the tests matters: a removal that failed is "not_removed" even where an earlier
// file was kept, because the first test asks for an empty `failure`.
const char* fate(const Discarded& d) {
  if (d.created && d.kept && d.failure.empty()) return "removed_earlier_kept";
  if (d.created) return d.failure.empty() ? "removed" : "not_removed";
  return d.failure.empty() ? "emptied" : "not_emptied";
}

const char* meaning(int status) {
  switch (status) {
    case kSuccess:
      return "every FILE was read to its end";
    case kMisuse:
      return "the command line is wrong";
    default:
      return "a run failed";
  }
}

}  // namespace

std::string jsonstring(const std::string& text) {
  constexpr const char* kHex = "0123456789abcdef";
  std::string j = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = sequence(text, i);
    // Only the one bad byte is skipped, so a valid character right after it survives: the bytes 61
    // FF 62 give a, one replacement and b, while a euro sign cut after E2 82 gives two
    // replacements.
    if (n == 0) {
      j += "\\ufffd";
      ++i;
      continue;
    }
    if (b == '"' || b == '\\') {
      j += {'\\', static_cast<char>(b)};
    } else if (b == '\n') {
      j += "\\n";
    } else if (b == '\t') {
      j += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      // JSON demands an escape below 0x20; 0x7F gets one too. The last two digits are the byte's
      // high and low halves, 1 and b for 0x1B.
      j += {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
    } else {
      j.append(text, i, n);
    }
    i += n;
  }
  return j + "\"";
}

// One run's events, passed to the console's lines for what they write to
// standard error, and kept.
class JsonReport::RunSeen : public Observer {
 public:
  // Both references must outlive this object: `report` owns it through run_, and `console` is what
  // console_ handed out for the same run.
  RunSeen(JsonReport& report, Observer& console) : report_(report), console_(console) {}

  void opened(const Recording& r) override { console_.opened(r); }
  void written(const Recording& r) override {
    console_.written(r);
    report_.inputs_.back().resources.back().sounds.push_back(r);
  }
  // The console has to word the warning before keep() is called, as keep() takes the sentence from
  // the buffer the console writes to. failed() and the batch events below follow the same order.
  void warned(const Warning& w) override {
    console_.warned(w);
    Said s;
    const std::string& in = report_.inputs_.back().resources.back().name;
    switch (w.kind) {
      case Warning::Kind::passedby:
      case Warning::Kind::notshown:
        s = {w.kind == Warning::Kind::passedby ? "passed_by" : "not_shown", in, {}, {}};
        if (w.kind == Warning::Kind::passedby) s.values.emplace_back("byte", number(w.byte));
        if (w.kind == Warning::Kind::notshown) s.values.emplace_back("count", number(w.count));
        s.values.emplace_back("header", jsonstring(headresult(w.why.result)));
        // An impossible header is not a matter of missing bytes, so the two byte counts are left
        // out for it.
        if (w.kind == Warning::Kind::passedby && w.why.result != HeadRead::Result::impossible) {
          s.values.emplace_back("have", number(w.why.have));
          s.values.emplace_back("need", number(w.why.need));
        }
        break;
      case Warning::Kind::cutsamples:
        s = {"cut_samples",
             in,
             {{"byte", number(w.byte)},
              {"file", name(w.file)},
              {"have", number(w.have)},
              {"need", number(w.need)}},
             {}};
        break;
    }
    report_.keep(std::move(s), true);
  }
  void failed(const Failure& f) override {
    console_.failed(f);
    const std::string& in = report_.inputs_.back().resources.back().name;
    Said s;
    switch (f.kind) {
      case Failure::Kind::cannotwrite:
        s = {"cannot_write",
             in,
             {{"file", name(f.file)},
              {"refused", name(f.failed.empty() ? f.file : f.failed)},
              {"reason", jsonstring(f.reason)}},
             {}};
        break;
      case Failure::Kind::readerror:
        s = {"read_error", in, {{"byte", number(f.byte)}, {"reason", jsonstring(f.reason)}}, {}};
        // With no file name there is no incomplete output to tell of, so neither a file nor its
        // fate is given.
        if (!f.file.empty()) {
          s.values.emplace_back("file", name(f.file));
          s.values.emplace_back("fate", jsonstring(fate(f.discarded)));
        }
        break;
      case Failure::Kind::writeerror:
        s = {"write_error",
             in,
             {{"file", name(f.file)},
              {"reason", jsonstring(f.reason)},
              {"fate", jsonstring(fate(f.discarded))}},
             {}};
        break;
      case Failure::Kind::clash:
        s = {"clash",
             in,
             {{"number", number(f.number)},
              {"file", name(f.file)},
              {"theirs", number(f.theirs)},
              {"earlier", name(f.earlier)}},
             {}};
        break;
    }
    report_.keep(std::move(s), true);
  }
  // Until this is called `ended` stays false, and object() reports the resource as not complete.
  void ended(bool complete) override {
    console_.ended(complete);
    Resource& r = report_.inputs_.back().resources.back();
    r.ended = true;
    r.complete = complete;
  }

 private:
  JsonReport& report_;
  Observer& console_;
};

// nowhere_ has no stream buffer, so what the console writes to its standard output is dropped and
// cannot mix with the JSON. written_ collects its error lines for keep(). Both are declared ahead
// of console_, so they exist when it is given them.
JsonReport::JsonReport(std::ostream& err, bool listing)
    : err_(err), listing_(listing), nowhere_(nullptr), console_(nowhere_, written_, false) {}

// Defined here because the unique_ptr needs the complete RunSeen to delete it, and the header only
// declares that class.
JsonReport::~JsonReport() = default;

// Clears written_ after passing it on, or the next sentence would repeat this one. Only the last
// line end is cut from the stored sentence, so a warning of two lines keeps the break between
// them, and err_ gets the text unchanged.
void JsonReport::keep(Said s, bool inrun) {
  s.sentence = written_.str();
  err_ << s.sentence;
  written_.str(std::string());
  if (!s.sentence.empty() && s.sentence.back() == '\n') s.sentence.pop_back();
  if (inrun) {
    inputs_.back().resources.back().said.push_back(std::move(s));
  } else if (inputs_.empty()) {
    said_.push_back(std::move(s));
  } else {
    inputs_.back().said.push_back(std::move(s));
  }
}

void JsonReport::reading(const std::string& file) {
  Input in;
  in.file = file;
  inputs_.push_back(std::move(in));
}

void JsonReport::refused(const Refusal& r) {
  console_.refused(r);
  const bool image = r.kind == Refusal::Kind::outputforimage;
  Said s{
      "refused", r.first, {{"reason", jsonstring(image ? "output_for_image" : "same_names")}}, {}};
  if (!image) s.values.emplace_back("other", name(r.second));
  keep(std::move(s));
}

Observer& JsonReport::starting(const std::string& inname, bool found) {
  // The old RunSeen refers to the observer console_ gave for the previous run, so it goes before
  // console_ starts another. The reference returned here is good until the next call.
  run_.reset();
  Observer& console = console_.starting(inname, found);
  // A run with no FILE announced before it gets an entry under its own name, so that
  // inputs_.back() below has something to refer to.
  if (inputs_.empty()) reading(inname);
  Resource r;
  r.name = inname;
  r.found = found;
  inputs_.back().resources.push_back(std::move(r));
  run_ = std::make_unique<RunSeen>(*this, console);
  return *run_;
}

void JsonReport::cannotread(const std::string& inname, const std::string& reason) {
  console_.cannotread(inname, reason);
  keep({"cannot_open", inname, {{"reason", jsonstring(reason)}}, {}});
}

void JsonReport::cannotmakefolder(const std::string& folder, const std::string& reason,
                                  bool chosen) {
  console_.cannotmakefolder(folder, reason, chosen);
  keep({"cannot_make_folder",
        folder,
        {{"reason", jsonstring(reason)}, {"chosen", truth(chosen)}},
        {}});
}

void JsonReport::movedaside(const std::string& inname, const std::string& first,
                            const std::string& folder, bool later) {
  console_.movedaside(inname, first, folder, later);
  keep({"moved_aside",
        inname,
        {{"first", name(first)}, {"folder", name(folder)}, {"game_copy_later", truth(later)}},
        {}});
}

void JsonReport::searchfailed(const std::string& inname, const std::string& reason) {
  console_.searchfailed(inname, reason);
  keep({"cannot_read", inname, {{"reason", jsonstring(reason)}}, {}});
}

void JsonReport::noted(const std::string& inname, const std::string& what) {
  console_.noted(inname, what);
  keep({"noted", inname, {{"what", jsonstring(what)}}, {}});
}

void JsonReport::damaged(const std::string& inname, const std::string& reason) {
  console_.damaged(inname, reason);
  keep({"damaged", inname, {{"reason", jsonstring(reason)}}, {}});
}

void JsonReport::zeroed(const std::string& inname, std::uint64_t from, std::uint64_t to,
                        const std::string& why, const std::vector<std::string>& touched, bool known,
                        bool lost) {
  console_.zeroed(inname, from, to, why, touched, known, lost);
  keep({"zeroed",
        inname,
        {{"from", number(from)},
         {"to", number(to)},
         {"reason", jsonstring(why)},
         {"sounds_known", truth(known)},
         {"sounds", names(touched)},
         {"recording_may_be_lost", truth(lost)}},
        {}});
}

void JsonReport::nothingfound(const std::string& file, const Searched& seen) {
  console_.nothingfound(file, seen);
  keep({"no_resource_file",
        file,
        {{"other_res", names(seen.otherres)},
         {"more_res", number(seen.moreres)},
         {"unsearched", names(seen.images)},
         {"first_sector", number(seen.latesession)}},
        {}});
}

void JsonReport::noimage(const std::string& inname) {
  console_.noimage(inname);
  keep({"no_image", inname, {}, {}});
}

std::string JsonReport::object(const Said& s) const {
  // The values go in as they stand, since each is JSON text already; a plain string put there
  // unquoted would break the document.
  std::string o = "{\"kind\": " + jsonstring(s.kind) + ", \"about\": " + name(s.about);
  for (const auto& [key, value] : s.values) o += ", " + jsonstring(key) + ": " + value;
  return o + ", \"message\": " + jsonstring(s.sentence) + "}";
}

std::string JsonReport::messages(const std::vector<Said>& said, std::size_t depth) const {
  std::vector<std::string> objects;
  objects.reserve(said.size());
  for (const Said& s : said) objects.push_back(object(s));
  return array(objects, depth);
}

std::string JsonReport::object(const Resource& r, const std::string& file) const {
  // Its path inside the FILE, where it was found in one.
  std::string inside = "null";
  // The length test keeps r.name[file.size()] inside the name. For the FILE a.zip, a.zip:x.res
  // gives x.res, while a.zip2:x.res stays null because neither a colon nor a separator follows the
  // prefix. A FILE that itself ends in a separator leaves no further character to skip.
  const bool prefixed = r.name.size() > file.size() && r.name.compare(0, file.size(), file) == 0;
  if (r.found && prefixed && !file.empty() && isseparator(file.back())) {
    inside = name(r.name.substr(file.size()));
  } else if (r.found && prefixed &&
             (r.name[file.size()] == ':' || isseparator(r.name[file.size()]))) {
    inside = name(r.name.substr(file.size() + 1));
  }
  std::vector<std::string> sounds;
  sounds.reserve(r.sounds.size());
  std::uint64_t samples = 0;
  for (const Recording& s : r.sounds) {
    // The resource's seconds are worked out from this sum, not by adding up the sounds' own
    // seconds, so any rounding in those does not pile up.
    samples += s.samples;
    sounds.push_back("{\"number\": " + number(s.number) + ", \"offset\": " + number(s.offset) +
                     ", \"samples\": " + number(s.samples) + ", \"seconds\": " +
                     secondsof(s.samples) + ", \"file\": " + name(s.file) + "}");
  }
  return "{\"name\": " + name(r.name) + ", \"inside\": " + inside +
         ", \"sounds\": " + array(sounds, 4) + ", \"chunks\": " + number(r.sounds.size()) +
         ", \"seconds\": " + secondsof(samples) +
         ", \"complete\": " + truth(r.ended && r.complete) +
         ", \"messages\": " + messages(r.said, 4) + "}";
}

std::string JsonReport::document(int status) const {
  std::vector<std::string> files;
  files.reserve(inputs_.size());
  // The depths follow the nesting: FILEs at 2, their resources at 3 and the sounds at 4, which
  // puts them 4, 6 and 8 blanks in.
  for (const Input& in : inputs_) {
    std::vector<std::string> resources;
    resources.reserve(in.resources.size());
    for (const Resource& r : in.resources) resources.push_back(object(r, in.file));
    files.push_back("{\"file\": " + name(in.file) + ", \"resources\": " + array(resources, 3) +
                    ", \"messages\": " + messages(in.said, 3) + "}");
  }
  return std::string("{\n  \"listing\": ") + truth(listing_) +
         ",\n  \"files\": " + array(files, 2) + ",\n  \"messages\": " + messages(said_, 2) +
         ",\n  \"status\": " + std::to_string(status) +
         ",\n  \"meaning\": " + jsonstring(meaning(status)) + "\n}\n";
}

}  // namespace kv1sndx
