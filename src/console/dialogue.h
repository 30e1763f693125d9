// The dialogue: the tool as it has always been, asking for the input file
// name and the output base name, then extracting.
#ifndef KV1SNDX_DIALOGUE_H
#define KV1SNDX_DIALOGUE_H

#include <iosfwd>

#include "exitstatus.h"
#include "storage.h"

namespace kv1sndx {

// Asks for the two names on `in` and `out`, then extracts through
// `storage`, with the progress lines on `out` and the warnings and errors
// on `err`. Returns the exit status.
int dialogue(std::istream& in, std::ostream& out, std::ostream& err, Storage& storage,
             const WhyOutFailed& whyout = nullptr);

}  // namespace kv1sndx

#endif
