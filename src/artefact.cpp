#include "artefact.h"

#include <atomic>

#include "platform.h"

namespace kv1sndx {

namespace {

struct Artefact {
  std::atomic<int> fd{-1};
  std::atomic<bool> created{false};
  std::atomic<const char*> name{nullptr};
};
Artefact artefact;

// Runs in a signal handler: async-signal-safe calls only.
void removeartefact() {
  const char* name = artefact.name.load();
  if (name == nullptr) return;
  if (artefact.created.load()) {
    sysunlink(name);
  } else if (systruncate(artefact.fd.load()) != 0) {
    // nothing more can be done on the way out
  }
}

}  // namespace

void setartefact(int fd, const std::string& name, bool created) {
  artefact.fd = fd;
  artefact.created = created;
  artefact.name = name.c_str();
}

void clearartefact() { artefact.name = nullptr; }

void removeartefactonsignal() { sysonfatalsignal(removeartefact); }

}  // namespace kv1sndx
