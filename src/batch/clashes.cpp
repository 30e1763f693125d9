/*
 * Tells whether a sound's output name was already taken by an earlier input. The search by key
 * first narrows the stored files to those whose key differs from the given one only by digits at
 * the end; each numbered name is then tested against just their keys and counts.
 */
#include "clashes.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "naming.h"

namespace kv1sndx {

namespace {

bool alldigits(std::string::const_iterator from, std::string::const_iterator to) {
  return std::all_of(from, to, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<const Clashes::File*> Clashes::related(const std::string& key) const {
  std::vector<const File*> found;
  // `key` itself, and `key` less some of its last digits.
  std::size_t cut = key.size();
  for (;;) {
    // For "a12" this looks up "a12", "a1" and "a"; a key of digits alone goes down to the empty
    // string.
    const auto [from, to] = files_.equal_range(key.substr(0, cut));
    for (auto f = from; f != to; ++f) found.push_back(&f->second);
    if (cut == 0 || std::isdigit(static_cast<unsigned char>(key[cut - 1])) == 0) break;
    --cut;
  }
  // `key` and more digits: between key + "0" and key + ":", which follows '9'.
  for (auto f = files_.lower_bound(key + "0"); f != files_.end() && f->first < key + ":"; ++f) {
    // The range for "x" also holds keys such as "x1b", which can never meet a numbered name of
    // "x".
    if (alldigits(f->first.begin() + static_cast<std::ptrdiff_t>(key.size()), f->first.end())) {
      found.push_back(&f->second);
    }
  }
  return found;
}

bool Clashes::Taken::taken(std::uint64_t number, std::string& earlier,
                           std::uint64_t& theirs) const {
  if (related_.empty()) return false;
  const std::string namekey = outputname(key_, number);
  constexpr std::size_t kWavLen = 4;  // ".wav"
  for (const File* f : related_) {
    // At least one character must lie between key and ".wav", so `digits` is never empty below.
    if (namekey.size() <= f->key.size() + kWavLen ||
        namekey.compare(0, f->key.size(), f->key) != 0 ||
        namekey.compare(namekey.size() - kWavLen, kWavLen, ".wav") != 0) {
      continue;
    }
    const std::string digits =
        namekey.substr(f->key.size(), namekey.size() - kWavLen - f->key.size());
    const std::string most = std::to_string(f->count);
    // With key "x" and count 12, "x11.wav" is taken but "x13.wav" and "x01.wav" are not. Digits of
    // equal length compare as text just as they do as numbers, and a count of 0 matches nothing.
    if (digits[0] == '0' || !alldigits(digits.begin(), digits.end()) ||
        digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
      continue;
    }
    theirs = std::stoull(digits);
    earlier = f->inname;
    return true;
  }
  return false;
}

}  // namespace kv1sndx
