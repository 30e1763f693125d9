/*
 * Flushes standard output before testing it, so a late write error turns even a complete run into
 * failure.
 */
#include "exitstatus.h"

#include <ostream>

#include "messages.h"

namespace kv1sndx {

int exitstatus(bool complete, std::ostream& out, std::ostream& err, const WhyOutFailed& whyout) {
  out.flush();
  if (!out) {
    err << message::stdoutfailed(whyout ? whyout() : "");
    return kFailure;
  }
  return complete ? kSuccess : kFailure;
}

}  // namespace kv1sndx
