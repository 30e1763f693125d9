#include "naming.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv1sndx {

// strchr also matches the terminating NUL, so '\0' is ruled out first.
bool isseparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

std::string outputname(const std::string& base, std::uint64_t number) {
  return base + std::to_string(number) + ".wav";
}

std::string basefor(const std::string& file) {
  const std::size_t name = folderof(file).size();
  // A dot before the leaf belongs to a folder: in "a.b/c" the dot is at 1 and the leaf starts at
  // 4, so nothing is cut.
  const std::size_t dot = file.rfind('.');
  // A name that starts with its only dot (".res") has no extension.
  if (dot == std::string::npos || dot <= name) return file;
  return file.substr(0, dot);
}

std::string leafof(const std::string& path) { return path.substr(folderof(path).size()); }

std::string folderof(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string infolder(const std::string& folder, const std::string& leaf) {
  if (folder.empty()) return leaf;
  return folder + (isseparator(folder.back()) ? "" : "/") + leaf;
}

std::string packedname(const std::string& name) {
  const std::size_t slash = name.find_last_of(std::string(kSeparators) + ":");
  std::string leaf = name.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = leaf.rfind('.');
  if (dot != std::string::npos && dot > 0) leaf.erase(dot);
  return leaf;
}

namespace {

// The bytes of the character at `i` of `s` (where they are no UTF-8
// sequence, one byte), and whether it is a control character: C0 and DEL,
// or C1 (U+0080 to U+009F, which terminals take as ESC and a letter: U+009B
// begins a command), or a byte of 0x80 to 0x9F that no sequence holds, as
// an 8-bit terminal takes it.
std::size_t character(const std::string& s, std::size_t i, bool& control) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    control = b < 0x20 || b == 0x7F;
    return 1;
  }
  const std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
  bool valid = n > 0 && i + n <= s.size();
  for (std::size_t k = 1; valid && k < n; ++k) {
    valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  }
  if (!valid) {
    control = b <= 0x9F;
    return 1;
  }
  control = b == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
  return n;
}

// How a shell's $'...' writes `c`, where it has a letter for it.
const char* escape(char c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\\':
      return "\\\\";
    case '\'':
      return "\\'";
    default:
      return nullptr;
  }
}

}  // namespace

std::string printable(const std::string& name) {
  // A tab would split a column, a line end make a line of its own, an
  // escape speak to the terminal.
  bool any = false;
  for (std::size_t i = 0; i < name.size() && !any;) i += character(name, i, any);
  if (!any) return name;
  std::string q = "$'";
  for (std::size_t i = 0; i < name.size();) {
    bool control = false;
    const std::size_t n = character(name, i, control);
    if (const char* e = escape(name[i])) {
      q += e;
    } else if (control) {
      constexpr const char* kHex = "0123456789abcdef";
      for (std::size_t k = i; k < i + n; ++k) {
        const auto b = static_cast<unsigned char>(name[k]);
        q += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      }
    } else {
      q.append(name, i, n);
    }
    i += n;
  }
  return q + "'";
}

}  // namespace kv1sndx
