// Fuzz target over the extraction: any bytes as the input file, the WAV
// files and warnings kept in memory, and the properties every run must keep;
// the same bytes as a raw disc image and as a CUE sheet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "KV1SNDX.h"
#include "archivereader.h"
#include "consolelines.h"
#include "consolerun.h"
#include "content.h"
#include "cuesheet.h"
#include "ecm.h"
#include "memstorage.h"
#include "movchunk.h"
#include "rawsectors.h"
#include "resourcefinder.h"

namespace {

using kv1sndx::testkit::Bytes;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

void expect(bool ok, const char* what) {
  if (!ok) broken(what);
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool equal(const std::uint8_t* p, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

// Where the sounds must come from, found the slow and obvious way: a byte at
// a time, each "MOVI" outside an extracted chunk starting one. Also how much
// of the input a scan must have read by each point: it cannot know less.
struct Expected {
  std::size_t from;
  std::size_t length;
  bool whole;              // not cut off by the end of the input
  std::size_t needbefore;  // bytes read before the file can be created
  std::size_t needafter;   // bytes read once it is written (size + 1: the end too)
};
std::vector<Expected> slowscan(const std::uint8_t* d, std::size_t n) {
  std::vector<Expected> found;
  std::size_t need = 0;
  const auto needs = [&need, n](std::size_t count) {
    need = std::max(need, count > n ? n + 1 : count);
  };
  std::size_t i = 0;
  for (;;) {
    while (i + 4 <= n && !equal(d + i, "MOVI", 4)) ++i;
    if (i + 4 > n) break;
    needs(i + 1030);
    if (i + 1030 > n) {
      i += 4;
      continue;
    }
    const std::uint32_t length = le32(d + i + 12);
    const std::uint16_t offset = le16(d + i + 1028);
    if (length == 0 || length > 0x80000000U || offset < 1030) {
      i += 4;
      continue;
    }
    needs(i + offset);
    if (i + offset > n) {
      i += 4;
      continue;
    }
    const std::size_t start = i + offset;
    const std::size_t have = std::min<std::size_t>(length - 1, n - start);
    const bool whole = have == length - 1;
    const std::size_t before = need;
    needs(whole ? start + have : n + 1);
    found.push_back({start, have, whole, before, need});
    i = start + have;
  }
  return found;
}

// A file the tool wrote must be an 8-bit mono 22050 Hz WAV whose two size
// fields agree with its length.
void checkwav(const Bytes& f) {
  expect(f.size() >= 44, "a file holds the whole header");
  const std::uint8_t* h = f.data();
  const auto samples = static_cast<std::uint32_t>(f.size() - 44);
  expect(equal(h, "RIFF", 4) && equal(h + 8, "WAVEfmt ", 8) && equal(h + 36, "data", 4),
         "chunk names");
  expect(le32(h + 4) == samples + 36, "RIFF size matches the file length");
  expect(le32(h + 40) == samples, "data size matches the file length");
  expect(le32(h + 16) == 16 && le16(h + 20) == 1 && le16(h + 22) == 1, "PCM, one channel");
  expect(le32(h + 24) == 22050 && le32(h + 28) == 22050, "22050 Hz");
  expect(le16(h + 32) == 1 && le16(h + 34) == 8, "8 bits a sample");
}

std::size_t countlines(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

// A number from the input's length, to place a fault somewhere in it.
std::uint64_t spread(std::size_t size, std::uint64_t salt) {
  std::uint64_t x = (size + 1) * 0x9E3779B97F4A7C15ULL ^ salt;
  x ^= x >> 29;
  return x * 0xBF58476D1CE4E5B9ULL;
}

// The same input again, with the disk full after `quota` bytes or the input
// failing at byte `errorat`: the run must say it failed, remove the file it
// was writing, and leave every file before it as the clean run wrote it.
void faultyrun(const std::uint8_t* data, std::size_t size, std::size_t maxread,
               const kv1sndx::testkit::MemoryStorage& clean, const std::vector<Expected>& want) {
  std::uint64_t total = 0;
  for (const auto& f : clean.files) total += f.second.size();
  const std::uint64_t quota = spread(size, 1) % (total + 2);
  const std::uint64_t errorat = spread(size, 2) % (size + 2);

  for (int fault = 0; fault < 2; ++fault) {
    kv1sndx::testkit::MemoryStorage storage;
    storage.input(Bytes(data, data + size), maxread, fault == 0 ? UINT64_MAX : errorat);
    if (fault == 0) storage.quota(quota);
    auto in = storage.openin("in.res");
    std::ostringstream out;
    std::ostringstream err;
    const bool complete = kv1sndx::testkit::extract(*in, "in.res", "s", storage, out, err);

    // Which files must be there: those that fit on the disk, or that need
    // no byte from the failing one on; the first that does not ends the run,
    // and the scan itself reads on to the end of the input.
    std::size_t keep = 0;
    std::uint64_t used = 0;
    for (; keep < want.size(); ++keep) {
      const std::uint64_t fsize = 44 + want[keep].length;
      if (fault == 0 ? used + fsize > quota : want[keep].needafter > errorat) break;
      used += fsize;
    }
    // Reading at `errorat` fails; at the input's length, instead of its end.
    const bool fails = fault == 0 ? keep < want.size() : errorat <= size;
    expect(complete == !fails, "a failure is reported as one");
    expect(storage.files.size() == keep, "the file being written is removed, nothing follows");
    for (std::size_t k = 0; k < keep; ++k) {
      const std::string name = "s" + std::to_string(k + 1) + ".wav";
      const auto f = storage.files.find(name);
      expect(f != storage.files.end() && f->second == clean.files.at(name),
             "files before a failure are whole");
    }
    if (fails) {
      const std::string e = err.str();
      expect(e.find(fault == 0 ? "write error" : "read error") != std::string::npos,
             "the failure is named");
      // A file is begun once the scan has read all it needs to know it is one.
      const bool begun = keep < want.size() && (fault == 0 || want[keep].needbefore <= errorat);
      expect((e.find("removed") != std::string::npos) == begun, "the begun file is removed");
    }
  }
}

}  // namespace

// The same bytes as a raw disc image: what the raw-sector reader hands on,
// against the user data found the slow way, sector by sector; and as a
// CUE sheet, whose data track, where one is taken, is one that can be.
void discrun(const std::uint8_t* data, std::size_t size, std::size_t maxread) {
  using kv1sndx::SectorCheck;
  using kv1sndx::SectorMode;
  Bytes want;
  std::string why;
  std::vector<std::uint64_t> damaged;
  for (std::size_t at = 0; at < size; at += kv1sndx::kRawSector) {
    const std::size_t got = std::min(kv1sndx::kRawSector, size - at);
    const std::uint8_t* s = data + at;
    const std::uint64_t sector = at / kv1sndx::kRawSector;
    if (got < 16) {
      why = "sector " + std::to_string(sector) + " of the raw image has no sync pattern";
      break;
    }
    std::size_t from = 16;
    Bytes checked(s, s + got);
    if (!kv1sndx::hassync(s) || !(s[15] == 1 || (s[15] == 2 && got > 18 && (s[18] & 0x20) == 0))) {
      damaged.push_back(sector);
    } else {
      if (s[15] == 2) from = 24;
      if (got == kv1sndx::kRawSector) {
        // Checked by its codes: whole, repaired into a sector whose codes
        // all hold, or damaged.
        const auto mode = s[15] == 1 ? SectorMode::mode1 : SectorMode::mode2form1;
        const SectorCheck c = kv1sndx::checksector(checked.data(), mode);
        if (c == SectorCheck::damaged) {
          damaged.push_back(sector);
          expect(std::equal(checked.begin(), checked.end(), s),
                 "a damaged sector is left as it is");
        } else if (c == SectorCheck::repaired) {
          Bytes coded = checked;
          kv1sndx::makecodes(coded.data(), mode);
          expect(coded == checked, "a repaired sector's codes all hold");
        } else {
          expect(std::equal(checked.begin(), checked.end(), s), "a whole sector is left as it is");
        }
      }
    }
    s = checked.data();
    if (got > from) {
      const std::size_t n = std::min(got, from + 2048) - from;
      if (!damaged.empty() && damaged.back() == sector) {
        want.insert(want.end(), n, 0);  // a damaged sector keeps its place, as zeros
      } else {
        want.insert(want.end(), s + from, s + from + n);
      }
    }
  }
  kv1sndx::testkit::MemorySource raw(Bytes(data, data + size), maxread);
  kv1sndx::RawSectors sectors(raw);
  Bytes got;
  std::string said;
  try {
    Bytes block(3000);
    for (std::size_t n; (n = sectors.read(block.data(), block.size())) > 0;) {
      got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
  } catch (const kv1sndx::ReadError& e) {
    said = e.what();
  }
  expect(got == want, "raw sectors give their user data and nothing else");
  expect(said == why, "a sector cut inside its header is the one named");
  expect(sectors.damagedcount() == damaged.size(), "every damaged sector is counted once");
  for (std::size_t i = 0; i < sectors.damaged().size(); ++i) {
    expect(sectors.damaged()[i].sector == damaged[i], "the damaged sectors are named in turn");
  }

  // The same bytes as what an ECM file packs: unpacked or refused, never more
  // than a sector for each record byte.
  {
    kv1sndx::testkit::MemorySource packed(Bytes(data, data + size), maxread);
    kv1sndx::EcmSource ecm(packed);
    std::uint64_t unpacked = 0;
    try {
      Bytes block(4096);
      for (std::size_t n; (n = ecm.read(block.data(), block.size())) > 0;) unpacked += n;
    } catch (const kv1sndx::ReadError&) {
    }
    expect(unpacked <= (std::uint64_t{size} + 1) * 2352 * 32, "ECM unpacks to a bounded size");
  }

  // What the bytes hold, told by them alone, says where an image would begin.
  const kv1sndx::Content c = kv1sndx::contentof(data, size);
  expect(c.start < size || c.start == 0, "an image begins inside what was looked at");
  expect(c.kind != kv1sndx::Content::Kind::rawsectors || c.pitch == 2352 || c.pitch == 2448,
         "raw sectors have a pitch of their own");

  // The same bytes searched as an image or archive, as the tool searches
  // a FILE whose content says it is one: whatever they hold, the search
  // ends, and hands on no more than what a disc can hold. Not where the
  // bytes are compressed (or a 7z): those decoders take a dictionary as
  // large as the header asks (up to 1.5 GiB, as the formats allow), which
  // the fuzzer's limit on one allocation would take for a fault.
  if (c.kind != kv1sndx::Content::Kind::other && c.kind != kv1sndx::Content::Kind::compressed &&
      !c.seeks) {
    kv1sndx::testkit::MemoryStorage disc;
    disc.input(Bytes(data, data + size), maxread);
    struct Drain : kv1sndx::FoundResources {
      std::uint64_t bytes = 0;
      void found(const std::string& /*inname*/, const std::string& /*leaf*/,
                 kv1sndx::ByteSource& in) override {
        Bytes block(65536);
        try {
          for (std::size_t n; (n = in.read(block.data(), block.size())) > 0;) bytes += n;
        } catch (const kv1sndx::ReadError&) {
        }
      }
      void failed(const std::string& /*inname*/, const std::string& /*reason*/) override {}
    } drain;
    kv1sndx::findresources(disc, "in", kv1sndx::InputKind::container, drain);
    expect(drain.bytes <= kv1sndx::kMaxEntry * 16, "a search hands on a bounded amount");
  }

  try {
    const kv1sndx::DataTrack t =
        kv1sndx::datatrack(std::string(reinterpret_cast<const char*>(data), size));
    expect(!t.file.empty(), "a data track is in a file");
    expect(t.sector == 2048 || t.sector == 2352, "a data track has sectors of a known size");
    expect(t.start % t.sector == 0, "a data track starts at a sector");
  } catch (const kv1sndx::CueError&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes arrive in reads of different sizes, as files and pipes give them.
  constexpr std::size_t kReadSizes[] = {SIZE_MAX, 13, 509, 4096};
  const std::size_t maxread = kReadSizes[size % 4];
  // Both ways of searching for signatures, the wide one where the processor has it.
  kv1sndx::choosesearch((size / 4) % 2 == 0 ? kv1sndx::Search::wide : kv1sndx::Search::portable);
  kv1sndx::testkit::MemoryStorage storage;
  // With and without each block looked through beforehand, as a file read
  // ahead on a thread is.
  storage.input(Bytes(data, data + size), maxread).looking((size / 8) % 2 == 0);
  auto in = storage.openin("in.res");
  std::ostringstream out;
  std::ostringstream err;
  const bool complete = kv1sndx::testkit::extract(*in, "in.res", "s", storage, out, err);
  expect(complete, "a readable input is read to its end");

  const std::vector<Expected> want = slowscan(data, size);
  expect(storage.files.size() == want.size(), "one file for every chunk");
  expect(countlines(out.str()) == want.size(), "one progress line for every file");
  std::size_t laststart = 0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    const std::string name = "s" + std::to_string(k + 1) + ".wav";
    const auto f = storage.files.find(name);
    expect(f != storage.files.end(), "files are numbered from 1 without gaps");
    checkwav(f->second);
    expect(f->second.size() - 44 == want[k].length, "a file holds the chunk's samples");
    expect(want[k].from >= laststart, "samples come in the input's order");
    for (std::size_t j = 0; j < want[k].length; ++j) {
      if (f->second[44 + j] != data[want[k].from + j]) broken("samples are copied unchanged");
    }
    laststart = want[k].from + want[k].length;
  }
  const std::string e = err.str();
  std::size_t at = 0;
  while (at < e.size()) {
    expect(e.compare(at, 17, "kv1sndx: in.res: ") == 0, "warnings have one form");
    at = e.find('\n', at);
    expect(at != std::string::npos, "warnings are whole lines");
    ++at;
  }
  faultyrun(data, size, maxread, storage, want);
  discrun(data, size, maxread);
  return 0;
}
