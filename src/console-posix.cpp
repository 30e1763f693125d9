#include <iostream>

#include "KV1SNDX.h"
#include "artefact.h"
#include "console.h"
#include "diskfile.h"
#include "platform.h"

namespace kv1sndx {

int runconsole() {
  sysfillstdstreams();
  removeartefactonsignal();
  DiskStorage disk;
  return run(std::cin, std::cout, std::cerr, disk);
}

}  // namespace kv1sndx
