// The reference for writing many files: writes N files of SIZE bytes each,
// DIR/s1.wav to DIR/sN.wav, as plainly as a program can. With INPUT, the
// bytes are read from it in turn, 512 KiB at a time, as a plain copy of
// the input into as many files would. With --replace, each file is written
// under a hidden name beside its own and renamed over it once closed, as a
// program that keeps an earlier file until the new one is whole must.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const bool replace = argc > 1 && std::strcmp(argv[1], "--replace") == 0;
  if (replace) {
    --argc;
    ++argv;
  }
  if (argc != 4 && argc != 5) {
    std::fputs("usage: writefiles [--replace] DIR N SIZE [INPUT]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const long n = std::strtol(argv[2], nullptr, 10);
  const std::size_t size = std::strtoul(argv[3], nullptr, 10);
  const int in = argc == 5 ? open(argv[4], O_RDONLY) : -1;
  if (argc == 5 && in < 0) {
    std::perror(argv[4]);
    return 1;
  }
  constexpr std::size_t kBlock = std::size_t{512} << 10;
  // Page-aligned, as a copying program's buffer is.
  std::vector<char> room((in < 0 ? size : kBlock) + 4096, 'x');
  char* const data = room.data() + (4096 - reinterpret_cast<std::uintptr_t>(room.data()) % 4096);
  std::size_t held = 0;  // bytes read from the input and not yet written
  std::size_t at = 0;
  const std::string side = dir + "/.writefiles-" + std::to_string(getpid());
  for (long i = 1; i <= n; ++i) {
    const std::string name = dir + "/s" + std::to_string(i) + ".wav";
    const std::string made = replace ? side : name;
    const int fd = open(made.c_str(), O_WRONLY | O_CREAT | (replace ? O_EXCL : O_TRUNC), 0666);
    if (fd < 0) {
      std::perror(name.c_str());
      return 1;
    }
    for (std::size_t left = size; left > 0;) {
      if (in >= 0 && held == 0) {
        const ssize_t got = read(in, data, kBlock);
        if (got <= 0) break;  // the input ends: the last file is short
        held = static_cast<std::size_t>(got);
        at = 0;
      }
      const std::size_t take = in < 0 ? left : std::min(left, held);
      if (write(fd, data + at, take) != static_cast<ssize_t>(take)) {
        std::perror(name.c_str());
        return 1;
      }
      left -= take;
      if (in >= 0) {
        held -= take;
        at += take;
      }
    }
    if (close(fd) != 0 || (replace && rename(made.c_str(), name.c_str()) != 0)) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
