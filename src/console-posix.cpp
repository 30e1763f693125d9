/*
 * Runs the tool on the process's arguments, its standard streams and the disk.
 */
#include <iostream>
#include <string>
#include <vector>

#include "KV1SNDX.h"
#include "artefact.h"
#include "console.h"
#include "diskfile.h"
#include "platform.h"

namespace kv1sndx {

int runconsole(int argc, char** argv) {
  sysfillstdstreams();
  removeartefactonsignal();
  DiskStorage disk;
  // With argc 0 there is no program name to skip, so the range is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return runtool(args, std::cin, std::cout, std::cerr, disk);
}

}  // namespace kv1sndx
