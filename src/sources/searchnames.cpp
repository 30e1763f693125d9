/*
 * String helpers that recognise files by name and build names for the user to read or type. They
 * work on text alone and never look at the disk.
 */
#include "searchnames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "naming.h"

namespace kv1sndx {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endswith(const std::string& s, const char* tail) {
  // The size test comes first, so the subtraction in substr cannot wrap for a short `s`.
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && lower(s.substr(s.size() - n)) == tail;
}

std::string shellquoted(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::strchr("._-+/,=@%", c) != nullptr;
  });
  if (plain) return name;
  std::string q = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the word, adds \' and
  // reopens it: it's becomes 'it'\''s'.
  for (const char c : name) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string packedleaf(const std::string& inname) {
  return leafof(inname.substr(inname.find_last_of(':') + 1));
}

std::string besideit(const std::string& file, const std::string& extension) {
  const std::size_t name = folderof(file).size();
  const std::size_t dot = file.rfind('.');
  // A dot in the folder part is no extension: a.b/game has its last dot at 1, so `extension` is
  // added to the whole name.
  const bool has = dot != std::string::npos && dot > name;
  return (has ? file.substr(0, dot) : file) + extension;
}

}  // namespace kv1sndx
