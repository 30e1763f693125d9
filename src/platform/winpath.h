// Windows only: names as the tool holds them (UTF-8) and as the system
// takes them (UTF-16).
#ifndef KV1SNDX_WINPATH_H
#define KV1SNDX_WINPATH_H

#include <string>

namespace kv1sndx {

// `name` in UTF-16. Bytes that are not UTF-8 are taken in the ANSI code
// page, as a program that knows nothing of UTF-8 would have taken them.
std::wstring widepath(const std::string& name);

// `text` in UTF-8.
std::string narrowutf8(const std::wstring& text);

}  // namespace kv1sndx

#endif
