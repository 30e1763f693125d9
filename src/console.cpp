#include "console.h"

#include <iostream>

#include "KV1SNDX.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <streambuf>
#include <string>

#include "winpath.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kv1sndx {

#ifdef _WIN32
namespace {

// What is typed at a Windows console, read as UTF-16 and handed on as UTF-8,
// so that a name in any script reaches the file system intact.
class ConsoleInput : public std::streambuf {
 public:
  explicit ConsoleInput(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    wchar_t wide[512];
    DWORD got = 0;
    if (!ReadConsoleW(console_, wide, 512, &got, nullptr) || got == 0) return traits_type::eof();
    std::wstring text(wide, got);
    // A character split over two reads (a surrogate pair) waits for its other half.
    if (!pending_.empty()) text.insert(0, 1, pending_[0]);
    pending_.clear();
    if (IS_HIGH_SURROGATE(text.back())) {
      pending_.assign(1, text.back());
      text.pop_back();
    }
    bytes_ = narrowutf8(text);
    if (bytes_.empty()) return underflow();
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE console_;
  std::string bytes_;
  std::wstring pending_;
};

}  // namespace
#endif

int runconsole() {
  DiskStorage disk;
#ifdef _WIN32
  // The dialogue's bytes go out as they are, "\n" and all, and names in
  // UTF-8 show as themselves on a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    ConsoleInput typed(input);
    std::istream in(&typed);
    in.tie(&std::cout);
    return run(in, std::cout, std::cerr, disk);
  }
#endif
  return run(std::cin, std::cout, std::cerr, disk);
}

}  // namespace kv1sndx
