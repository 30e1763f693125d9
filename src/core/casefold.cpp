/*
 * Folds a UTF-8 name one character at a time: foldcase() has decode() read a code point, fold()
 * map it and encode() append the result, while a byte that decode() refuses is copied as it is.
 */
#include "casefold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "casefoldtable.h"

namespace kv1sndx {

namespace {

// The code point at `i` of `s` and its length in bytes, or 0 for a byte
// that begins no UTF-8 sequence.
std::size_t decode(const std::string& s, std::size_t i, std::uint32_t& c) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  if (b < 0x80) {
    c = b;
    return 1;
  }
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they count as no lead byte.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1FU;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0FU;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07U;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto x = static_cast<unsigned char>(s[i + k]);
    if ((x & 0xC0) != 0x80) return 0;
    // É is C3 89: 0x03 from the lead byte, then 0x03 << 6 | 0x09 = 0xC9.
    c = c << 6 | (x & 0x3FU);
  }
  return n;
}

void encode(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::uint32_t fold(std::uint32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const auto* end = std::end(kCaseFolds);
  // The binary search needs kCaseFolds in ascending order of `from`; a code point without an entry
  // stays unchanged.
  const auto* at = std::lower_bound(std::begin(kCaseFolds), end, c,
                                    [](const CaseFold& f, std::uint32_t v) { return f.from < v; });
  return at != end && at->from == c ? at->to : c;
}

}  // namespace

std::string foldcase(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::uint32_t c = 0;
    const std::size_t n = decode(name, i, c);
    if (n == 0) {
      // Passing one byte lets the next start a character of its own: C3 41 gives C3, then 'a'.
      out += name[i++];
      continue;
    }
    // The length can change: the Kelvin sign's three bytes become one.
    encode(fold(c), out);
    i += n;
  }
  return out;
}

}  // namespace kv1sndx
