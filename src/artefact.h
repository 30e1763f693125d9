// The artefact: the output file being written, which a run that dies on a
// signal must not leave behind under its name as if it held a whole sound.
#ifndef KV1SNDX_ARTEFACT_H
#define KV1SNDX_ARTEFACT_H

#include <string>

namespace kv1sndx {

// `name`, open as `fd`, is being written; `created` says whether this run
// created it (then it is removed) or it was there before (then it is
// emptied). Set once the file is open; `name` must outlive clearartefact().
void setartefact(int fd, const std::string& name, bool created);
// The file is complete, or already given up by the run itself.
void clearartefact();

// From now on a signal that ends the process first removes the artefact,
// or empties it when it was there before the run.
void removeartefactonsignal();

}  // namespace kv1sndx

#endif
