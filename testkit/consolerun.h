// A run with the dialogue's lines: every event of one input's run as the
// console prints it, for tests that look at the run through what it says.
#ifndef KV1SNDX_TESTKIT_CONSOLERUN_H
#define KV1SNDX_TESTKIT_CONSOLERUN_H

#include <ostream>
#include <string>

#include "KV1SNDX.h"
#include "consolelines.h"

namespace kv1sndx::testkit {

// Extracts every chunk in `in` through `files`, with a progress line for
// each on `out` and the warnings and errors on `err`, naming `inname`;
// returns whether the input was read to its end.
inline bool extract(ByteSource& in, const std::string& inname, const std::string& base,
                    OutputFiles& files, std::ostream& out, std::ostream& err) {
  ProgressLines lines(out, err, inname, true);
  return Run(in, base, files, lines).readtoend();
}

}  // namespace kv1sndx::testkit

#endif
