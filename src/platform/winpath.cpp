/*
 * Converts names between byte strings and the UTF-16 that Windows calls take, measuring the result
 * first and then filling a string of that size.
 */
#include "winpath.h"

#include <windows.h>

namespace kv1sndx {

std::wstring widepath(const std::string& name) {
  if (name.empty()) return {};
  const int len = static_cast<int>(name.size());
  UINT page = CP_UTF8;
  // Strict decoding gives 0 for bytes that are not UTF-8, such as a lone E9, and the name is then
  // read in the ANSI code page.
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, name.data(), len, nullptr, 0);
  if (n == 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, name.data(), len, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, name.data(), len,
                      wide.data(), n);
  return wide;
}

std::string narrowutf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int len = static_cast<int>(text.size());
  // With an explicit length, `n` counts no terminating null.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), len, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

}  // namespace kv1sndx
