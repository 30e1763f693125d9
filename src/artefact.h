// The artefact: the output file being written, which a run that dies on a
// signal must not leave behind under its name as if it held a whole sound.
#ifndef KV1SNDX_ARTEFACT_H
#define KV1SNDX_ARTEFACT_H

#include <string>

namespace kv1sndx {

// What a dying run does with the artefact, and the line it says then. The
// lines are made ready beforehand: a signal handler can only write them.
struct Artefact {
  Artefact(int fd, std::string name, bool created);

  int fd;
  std::string name;
  bool created;      // this run created it (then it is removed); else it is emptied
  std::string said;  // the start of the line said then
};

// `a` is being written, from its file's opening until clearartefact(); it
// must stay where it is until then.
void setartefact(const Artefact& a);
// The file is complete, or already given up by the run itself.
void clearartefact();

// From now on a signal that ends the process first removes the artefact,
// or empties it when it was there before the run, and says so on standard
// error.
void removeartefactonsignal();

}  // namespace kv1sndx

#endif
