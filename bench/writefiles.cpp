// The reference for many small chunks: writes N files of SIZE bytes each,
// DIR/s1.wav to DIR/sN.wav, as plainly as a program can.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: writefiles DIR N SIZE\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const long n = std::strtol(argv[2], nullptr, 10);
  const std::vector<char> data(std::strtoul(argv[3], nullptr, 10), 'x');
  for (long i = 1; i <= n; ++i) {
    const std::string name = dir + "/s" + std::to_string(i) + ".wav";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        close(fd) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
