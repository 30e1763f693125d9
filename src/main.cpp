#include <iostream>

#include "KV1SNDX.h"

int main() {
  kv1sndx::DiskStorage disk;
  return kv1sndx::run(std::cin, std::cout, std::cerr, disk);
}
