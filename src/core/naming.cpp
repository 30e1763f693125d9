/*
 * Composes and splits paths as plain strings, without asking the file system, and quotes names for
 * display. The cut folderof() makes after the last separator also serves leafof() and basefor(),
 * so folder and leaf joined give the path back.
 */
#include "naming.h"

#include <algorithm>
#include <cstring>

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

std::string printable(const std::string& name) {
  // A tab would split a column, a line end make a line of its own, an
  // escape byte speak to the terminal.
  const auto control = [](char c) {
    // Unsigned, or UTF-8 bytes from 0x80 up could turn negative and pass for control characters.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  };
  if (std::none_of(name.begin(), name.end(), control)) return name;
  std::string q = "$'";
  for (const char c : name) {
    switch (c) {
      case '\t':
        q += "\\t";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\r':
        q += "\\r";
        break;
      case '\\':
        q += "\\\\";
        break;
      case '\'':
        q += "\\'";
        break;
      default:
        if (control(c)) {
          constexpr const char* kHex = "0123456789abcdef";
          const auto b = static_cast<unsigned char>(c);
          // Always two digits, high half first: byte 0x1B becomes \x1b.
          q += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        } else {
          q += c;
        }
    }
  }
  return q + "'";
}

}  // namespace kv1sndx
