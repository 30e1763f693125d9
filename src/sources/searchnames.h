// The names the search tells files by, and the ones it tells the user to
// type.
#ifndef KV1SNDX_SEARCHNAMES_H
#define KV1SNDX_SEARCHNAMES_H

#include <string>

namespace kv1sndx {

// `s` with its ASCII letters small.
std::string lower(std::string s);
// Whether `s` ends in `tail` (small letters), in any case of its letters.
bool endswith(const std::string& s, const char* tail);

// `name` as a POSIX shell reads it back as one word: as it is where it
// holds nothing a shell takes apart, else in single quotes.
std::string shellquoted(const std::string& name);
// The last part of an entry's name (disc.zip:CD/game.chd: game.chd).
std::string packedleaf(const std::string& inname);
// `file` with its last extension as `extension` (game.ccd: game.img).
std::string besideit(const std::string& file, const std::string& extension);

}  // namespace kv1sndx

#endif
