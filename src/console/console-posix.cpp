#include <clocale>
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
  // Names inside archives (a 7z's are UTF-16) come out as UTF-8 whatever
  // the user's locale: in the C locale libarchive gives none for a name
  // beyond ASCII. Only the character type is set; messages stay as they are.
  std::setlocale(LC_CTYPE, "C.UTF-8");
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
