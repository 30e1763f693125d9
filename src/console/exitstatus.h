// The tool's exit status.
#ifndef KV1SNDX_EXITSTATUS_H
#define KV1SNDX_EXITSTATUS_H

#include <functional>
#include <iosfwd>
#include <string>

namespace kv1sndx {

constexpr int kSuccess = 0;  // every input was read to its end
constexpr int kFailure = 1;  // a run stopped on a failure
constexpr int kMisuse = 2;   // the command line is wrong

// Why writing standard output failed, where its buffer can tell ("" else).
using WhyOutFailed = std::function<std::string()>;

// The exit status of runs that read their inputs to the end or not, once
// standard output has taken everything; where it has not, that is said on
// `err`, with `whyout`'s reason.
int exitstatus(bool complete, std::ostream& out, std::ostream& err, const WhyOutFailed& whyout);

}  // namespace kv1sndx

#endif
