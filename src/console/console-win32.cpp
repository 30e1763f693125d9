#include <fcntl.h>
#include <io.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "artefact.h"
#include "cli.h"
#include "console.h"
#include "diskstorage.h"
#include "exitstatus.h"
#include "linebuffer.h"
#include "messages.h"
#include "platform.h"
#include "winpath.h"

namespace kv1sndx {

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
    if (wide[0] == L'\x1A') return traits_type::eof();  // Ctrl+Z: the end of input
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

// What goes to a Windows console, written as UTF-16 a line at a time, so that
// names in any script show as themselves whatever the console's code page.
class ConsoleOutput : public std::streambuf {
 public:
  explicit ConsoleOutput(HANDLE console) : console_(console) {}
  ~ConsoleOutput() override { writeout(); }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  ConsoleOutput(ConsoleOutput&&) = delete;
  ConsoleOutput& operator=(ConsoleOutput&&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find('\n') != std::string::npos && sync() != 0) return 0;
    return n;
  }

  int sync() override { return writeout(); }

 private:
  // Writes what is held, but for a character whose UTF-8 bytes have not
  // all come yet: it waits for the rest.
  int writeout() {
    std::size_t whole = pending_.size();
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0) != 0x80) {
        const std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (need > back) whole = pending_.size() - back;
        break;
      }
    }
    const std::wstring text = widepath(pending_.substr(0, whole));
    pending_.erase(0, whole);
    DWORD written = 0;
    return text.empty() || WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()),
                                         &written, nullptr)
               ? 0
               : -1;
  }

  HANDLE console_;
  std::string pending_;
};

bool isconsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Reads what is typed until a line ends.
void waitforenter(HANDLE console) {
  wchar_t typed[64];
  DWORD got = 0;
  while (ReadConsoleW(console, typed, 64, &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (typed[i] == L'\r' || typed[i] == L'\n') return;
    }
  }
}

// The arguments as Windows gives them, in UTF-16, handed on as UTF-8, so
// that a path in any script (typed, or dropped onto the program) arrives
// intact; `argv` holds them only in the ANSI code page.
std::vector<std::string> arguments() {
  std::vector<std::string> args;
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr) return args;
  for (int i = 1; i < argc; ++i) args.push_back(narrowutf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace

int runconsole(int /*argc*/, char** /*argv*/) {
  removeartefactonsignal(LineBuffer::writeoutlines, message::stopwords());
  DiskStorage disk;
  // Where the dialogue goes to a pipe or a file, its bytes go out as they
  // are, "\n" and all; a console gets the text as text.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  ConsoleInput typed(input);
  ConsoleOutput shown(output);
  ConsoleOutput warned(error);
  // A file or a pipe gets the lines gathered, and every whole one even
  // when the run is stopped.
  LineBuffer lines(_fileno(stdout), false);
  std::istream in(isconsole(input) ? &typed : std::cin.rdbuf());
  std::ostream out(isconsole(output) ? static_cast<std::streambuf*>(&shown) : &lines);
  std::ostream err(isconsole(error) ? &warned : std::cerr.rdbuf());
  in.tie(&out);
  err.tie(&out);
  err.setf(std::ios::unitbuf);
  const int status = runtool(arguments(), in, out, err, disk, [&lines] { return lines.failure(); });
  DWORD processes[2];
  if (pausebeforeclosing(GetConsoleProcessList(processes, 2), isconsole(input))) {
    out << "Press Enter to close this window." << std::flush;
    waitforenter(input);
  }
  out.flush();
  return status;
}

}  // namespace kv1sndx
