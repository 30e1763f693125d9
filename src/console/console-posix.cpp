#include <iostream>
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

namespace kv1sndx {

int runconsole(int argc, char** argv) {
  // A standard stream left closed would be the next file opened: the
  // warnings meant for the console would land inside a WAV file.
  if (!sysfillstdstreams()) return kFailure;
  LineBuffer lines(1, sysstdoutisterminal());
  std::cout.rdbuf(&lines);
  removeartefactonsignal(LineBuffer::writeoutlines, message::stopwords());
  DiskStorage disk;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status =
      runtool(args, std::cin, std::cout, std::cerr, disk, [&lines] { return lines.failure(); });
  std::cout.flush();
  std::cout.rdbuf(nullptr);
  return status;
}

}  // namespace kv1sndx
