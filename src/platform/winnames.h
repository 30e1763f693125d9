// The names Windows does not take as they are written: kept apart from the
// Windows calls so that the rule is tested everywhere.
#ifndef KV1SNDX_WINNAMES_H
#define KV1SNDX_WINNAMES_H

#include <string>

namespace kv1sndx {

// Why Windows would not give the file called `path` (folders and all, "/"
// or "\" between them) for that name, else "": a part of it names a device
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension, in any
// case), or, where `writing`, a part ends in a dot or a blank, which
// Windows cuts off. A path after "\\?\" or "\\.\" is taken as it is.
std::string windowsrefuses(const std::string& path, bool writing);

}  // namespace kv1sndx

#endif
