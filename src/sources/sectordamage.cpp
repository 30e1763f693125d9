/*
 * Turns unreadable byte ranges of a disc into sector numbers counted from the image's start, and
 * reports a log's repaired and damaged sectors to the search's listener. Damage is matched by byte
 * position against the files placed in the image, so that it is told as a range within a file
 * where possible.
 */
#include "sectordamage.h"

#include <algorithm>

#include "reasons.h"
#include "sectorcodes.h"

namespace kv1sndx {

std::vector<SectorLog::Damage> Scratches::damaged() const {
  std::vector<Damage> d;
  for (const std::uint64_t s : sectors()) {
    // Only the list is cut off here; damagedcount() still counts every sector, and telldamage
    // reports the difference.
    if (d.size() == kMaxNoted) break;
    d.push_back({s, worded(Reason(Why::notreadthere))});
  }
  return d;
}

// Worked out anew from the disc on each call, so the result follows what reading has failed on so
// far.
std::vector<std::uint64_t> Scratches::sectors() const {
  std::vector<std::uint64_t> all;
  for (const ByteSource::Unreadable& u : disc_.unreadable()) {
    // Dropping ranges that end at or before the image keeps the unsigned subtractions below from
    // wrapping.
    if (u.from + u.size <= start_) continue;
    const std::uint64_t from = std::max(u.from, start_) - start_;
    // A sector touched by even one byte counts: two bad bytes across the first boundary give
    // sectors 0 and 1.
    for (std::uint64_t s = from / kUserData; s * kUserData < u.from + u.size - start_; ++s) {
      all.push_back(s);
    }
  }
  // A sector the disc failed to give twice (its directory, listed
  // before it is read) is one.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

void telldamage(FoundResources& found, const SectorLog* raw, const std::string& name,
                const std::vector<Placed>& placed) {
  if (raw == nullptr) return;
  for (const std::uint64_t sector : raw->repaired()) {
    found.noted(name, "sector " + std::to_string(sector) +
                          " of the image was damaged and repaired by its error correction codes");
  }
  if (raw->repairedcount() > raw->repaired().size()) {
    found.noted(name, std::to_string(raw->repairedcount() - raw->repaired().size()) +
                          " more damaged sectors of the image were repaired");
  }
  for (const SectorLog::Damage& d : raw->damaged()) {
    const auto first = static_cast<std::int64_t>(d.sector * kUserData);
    const std::int64_t last = first + static_cast<std::int64_t>(kUserData) - 1;
    const std::string sector =
        "sector " + std::to_string(d.sector) + " of the image is damaged (" + d.why + ")";
    const auto in = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) {
      return first < p.start + p.size && last >= p.start;
    });
    // A sector in no placed file is told of the image itself; one in a file with an empty `inname`
    // is passed over silently.
    if (in == placed.end()) {
      found.damaged(name, sector + ": its data, bytes " + std::to_string(first) + " to " +
                              std::to_string(last) + ", were read as zeros");
    } else if (!in->inname.empty()) {
      // Clamped to the file, both ends inclusive: a 10-byte file starting with the sector gets
      // bytes 0 to 9.
      const std::int64_t from = std::max(first, in->start) - in->start;
      const std::int64_t to = std::min(last, in->start + in->size - 1) - in->start;
      found.damagedbytes(in->inname, static_cast<std::uint64_t>(from),
                         static_cast<std::uint64_t>(to), sector);
    }
  }
  if (raw->damagedcount() > raw->damaged().size()) {
    found.damaged(name, std::to_string(raw->damagedcount() - raw->damaged().size()) +
                            " more damaged sectors of the image were read as zeros");
  }
}

std::uint64_t firstsector(const std::vector<std::uint8_t>& head, std::uint64_t start) {
  // A head that ends before the whole raw header gives 0.
  if (start + kRawHeader > head.size()) return 0;
  return sectoraddress(head.data() + start);
}

}  // namespace kv1sndx
