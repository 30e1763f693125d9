// Names as a file system that folds case compares them: exFAT's and NTFS's
// upcase tables, Windows and macOS map each letter to one other, as
// Unicode's simple case folding does.
#ifndef KV1SNDX_CASEFOLD_H
#define KV1SNDX_CASEFOLD_H

#include <string>

namespace kv1sndx {

// `name` (UTF-8) with each character case-folded (É as é, the Kelvin sign
// as k); bytes that are no UTF-8 stay as they are.
std::string foldcase(const std::string& name);

}  // namespace kv1sndx

#endif
