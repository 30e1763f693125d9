#include "artefact.h"

#include <atomic>
#include <utility>

#include "platform.h"

namespace kv1sndx {

namespace {

std::atomic<const Artefact*> artefact{nullptr};
void (*before)() = nullptr;
StopWords spoken;  // set once, before any artefact

const std::string& fate(bool created, bool kept, bool ok) {
  if (created && kept && ok) return spoken.removedkept;
  if (created) return ok ? spoken.removed : spoken.notremoved;
  return ok ? spoken.emptied : spoken.notemptied;
}

// Runs in a signal handler: async-signal-safe calls only. The file goes
// first, whatever happens to the lines after: the held lines, then the one
// that says what became of the file, each written only as far as the
// streams take them at once (a pipe nobody reads must not keep the run).
void removeartefact() {
  const Artefact* a = artefact.exchange(nullptr);
  bool ok = false;
  if (a != nullptr && a->created) {
    // Closed first: Windows removes an open file only once it is closed,
    // which a process ended from outside may never do.
    if (a->fd >= 0) sysclose(a->fd);
    ok = sysunlinkin(a->folder, a->leaf.c_str()) == 0;
  } else if (a != nullptr) {
    ok = systruncate(a->fd) == 0;
  }
  if (before != nullptr) before();
  if (a == nullptr) return;
  const std::string& end = fate(a->created, !a->replaces.empty(), ok);
  if (syswritesoon(2, a->said.data(), a->said.size(), end.data(), end.size()) ==
      static_cast<std::int64_t>(a->said.size())) {
    syswritesoon(2, nullptr, 0, end.data(), end.size());
  }
}

}  // namespace

Artefact::Artefact(const std::string& output)
    : name(output), leaf(output), said(spoken.head + output + spoken.middle) {}

void setartefact(const Artefact& a) { artefact = &a; }

void clearartefact() { artefact = nullptr; }

void removeartefactonsignal(void (*first)(), StopWords words) {
  before = first;
  spoken = std::move(words);
  sysonfatalsignal(removeartefact);
}

}  // namespace kv1sndx
