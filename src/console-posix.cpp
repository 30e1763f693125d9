#include <iostream>

#include "KV1SNDX.h"
#include "artefact.h"
#include "console.h"
#include "diskfile.h"

namespace kv1sndx {

int runconsole() {
  removeartefactonsignal();
  DiskStorage disk;
  return run(std::cin, std::cout, std::cerr, disk);
}

}  // namespace kv1sndx
