// The artefact: the output file being written, which a run that dies on a
// signal must not leave behind under its name as if it held a whole sound.
#ifndef KV1SNDX_ARTEFACT_H
#define KV1SNDX_ARTEFACT_H

#include <string>

namespace kv1sndx {

// What a dying run says of the artefact: head, the file's name, middle,
// then how it fared. Handed down by the front end that words its lines.
struct StopWords {
  std::string head;
  std::string middle;
  std::string removed;
  std::string removedkept;  // removed, and the earlier file of its name kept
  std::string notremoved;
  std::string emptied;
  std::string notemptied;
};

// What a dying run does with the artefact, and the line it says then. The
// line is made ready beforehand: a signal handler can only write it.
struct Artefact {
  explicit Artefact(const std::string& output);

  int fd = -1;
  std::string name;     // the name the file has now
  int folder = -1;      // the folder it is in, open (kNoFolder: `leaf` is its whole name)
  std::string leaf;     // its name in that folder
  bool created = true;  // this run created it (then it is removed); else it is emptied
  // Where a file of the output's name was there before the run: the leaf
  // it is renamed to once whole, the earlier file kept until then.
  std::string replaces;
  std::string said;  // the start of the line said then, which names the output
};

// `a` is being written, from before its file exists until clearartefact();
// it must stay where it is until then. Both, and every change to `a` in
// between, are made with signals held (SignalsHeld), so that a dying run
// never sees it half changed.
void setartefact(const Artefact& a);
// The file is complete, or already given up by the run itself.
void clearartefact();

// From now on a signal that ends the process first calls `first` (where
// given), then removes the artefact, or empties it when it was there
// before the run, and says so on standard error in `words`. Called once,
// before any artefact is made.
void removeartefactonsignal(void (*first)(), StopWords words);

}  // namespace kv1sndx

#endif
