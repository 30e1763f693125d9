#include "artefact.h"

#include <atomic>
#include <cstring>

#include "messages.h"
#include "platform.h"

namespace kv1sndx {

namespace {

std::atomic<const Artefact*> artefact{nullptr};
void (*before)() = nullptr;

// Runs in a signal handler: async-signal-safe calls only, the line in one
// write where it fits.
void removeartefact() {
  if (before != nullptr) before();
  const Artefact* a = artefact.exchange(nullptr);
  if (a == nullptr) return;
  bool ok = false;
  if (a->created) {
    // Closed first: Windows removes an open file only once it is closed,
    // which a process ended from outside may never do.
    if (a->fd >= 0) sysclose(a->fd);
    ok = sysunlink(a->name.c_str()) == 0;
  } else {
    ok = systruncate(a->fd) == 0;
  }
  const char* fate = message::stoppedfate(a->created, ok);
  const std::size_t fatelen = std::strlen(fate);
  if (syswritesome(2, a->said.data(), a->said.size(), fate, fatelen) ==
      static_cast<std::int64_t>(a->said.size())) {
    syswritesome(2, nullptr, 0, fate, fatelen);
  }
}

}  // namespace

Artefact::Artefact(const std::string& output) : name(output), said(message::stoppedhead(output)) {}

void setartefact(const Artefact& a) { artefact = &a; }

void clearartefact() { artefact = nullptr; }

void removeartefactonsignal(void (*first)()) {
  before = first;
  sysonfatalsignal(removeartefact);
}

}  // namespace kv1sndx
