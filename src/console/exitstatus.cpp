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
  // A warning that could not be written (standard error on a full disk)
  // was lost: the run did not tell what it had to.
  err.flush();
  if (!err) return kFailure;
  return complete ? kSuccess : kFailure;
}

}  // namespace kv1sndx
