// The page's words for what a run and its batch report: each a plain
// sentence a reader of the page understands, numbers written 44,969.
#ifndef KV1SNDX_WEB_SENTENCES_H
#define KV1SNDX_WEB_SENTENCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "events.h"

namespace kv1sndx::sentences {

// 44969 as 44,969.
std::string number(std::uint64_t n);
// A recording's length: in seconds to a hundredth under a minute, else as
// a player shows it (27:03, 1:02:03).
std::string duration(std::uint64_t samples);

// What the run of the resource file `in` reports (`in` is "" where it is
// the chosen file itself, else the name it has in the image or archive):
// a warning's sentences (the last one shown of its kind also says that the
// rest are counted), a failure's sentence.
std::vector<std::string> warning(const std::string& in, const Warning& w);
std::string failure(const std::string& in, const Failure& f);
// Recording `recording` at `offset` is too large for the browser's memory.
std::string toolarge(std::uint64_t recording, std::uint64_t offset, std::uint64_t samples);

// What the batch reports.
// `file` (an image, an archive or a resource file in one) cannot be read, for `reason`.
std::string searchfailed(const std::string& file, const std::string& reason);
// Something of `file`, said in the words of the part that found it.
std::string said(const std::string& file, const std::string& what);
std::string movedaside(const std::string& file, const std::string& first, const std::string& folder,
                       bool later = false);
std::string zeroed(const std::string& file, std::uint64_t from, std::uint64_t to,
                   const std::string& reason, const std::vector<std::string>& touched,
                   bool lost = false);
std::string noresources(const std::vector<std::string>& otherres, std::uint64_t more);

}  // namespace kv1sndx::sentences

#endif
