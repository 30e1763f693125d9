// Every line the tool writes to standard error, worded in one place. Each
// comes whole, line end and all, so that it can go out in one write, in the
// form "kv1sndx: FILE: message" or "kv1sndx: FILE: byte N: message". Why an
// image, archive or stream cannot be read (the `reason` of cannotsearch()
// and damaged()) is worded in sources/reasons.cpp, or is the system's: the
// page (web/sentences.cpp) puts the same words in its own sentences.
#ifndef KV1SNDX_MESSAGES_H
#define KV1SNDX_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "artefact.h"
#include "events.h"

namespace kv1sndx::message {

// Why a header is impossible ("impossible data length 0"), or "".
std::string headproblem(HeadProblem problem, const MovHead& head);

// What a run of the input `in` reports, as the lines that say it.
std::string warning(const std::string& in, const Warning& w);
std::string failure(const std::string& in, const Failure& f);

std::string cannotread(const std::string& in, const std::string& reason);
// An image, archive or folder that cannot be read (on), for `reason`.
std::string cannotsearch(const std::string& in, const std::string& reason);
// Bytes `from` to `to` of the resource file `in` were read as zeros, for
// `why`; the sounds they fall in are `touched` (where `known`, else some),
// and a recording may have been lost there where `lost`.
std::string zeroed(const std::string& in, std::uint64_t from, std::uint64_t to,
                   const std::string& why, const std::vector<std::string>& touched, bool known,
                   bool lost);
// Something of `in` that ends nothing.
std::string noted(const std::string& in, const std::string& what);
// What was read of `in`, inside an image or archive, is not what was
// packed there, for `reason`.
std::string damaged(const std::string& in, const std::string& reason);
// The resource file `in` has the name of one found before it in the same
// image or archive (`first`): its sounds go into the folder `folder`.
std::string movedaside(const std::string& in, const std::string& first, const std::string& folder,
                       bool later = false);
// No language resource file in the image, archive or folder `in`; the
// other ".res" files seen in it, and how many more.
std::string noresources(const std::string& in, const std::vector<std::string>& otherres,
                        std::uint64_t more);
// The FILE `in`, named as an image is, held no recording and is no image.
std::string noimage(const std::string& in);
// The raw sectors of `in` begin at sector `first` of their disc.
std::string latesession(const std::string& in, std::uint64_t first);
// The disc images and archives in the folder `in`, which a search of it
// does not look into.
std::string unsearched(const std::string& in, const std::vector<std::string>& images);
std::string cannotmakefolder(const std::string& folder, const std::string& reason);
// The same of a folder the tool names after an image or archive, which
// -d can name otherwise.
std::string cannotmakenewfolder(const std::string& folder, const std::string& reason);

// Standard output could not be written, for `reason` ("" where none is known).
std::string stdoutfailed(const std::string& reason);

// The command line is wrong: `problem`, then where to look.
std::string misuse(const std::string& problem);
// The problem with two FILEs whose sounds would all take the same names.
std::string samenames(const std::string& first, const std::string& second);

// What a dying run says of the file it was writing, in pieces that a
// signal handler can put together without building a string.
StopWords stopwords();

// The two answers the dialogue asks for.
enum class Prompt { input, base };
// Standard input ended before the answer to `p` was given.
std::string noanswer(Prompt p);
// The answer to `p` holds a NUL byte, where every system ends a name.
std::string nulanswer(Prompt p);

}  // namespace kv1sndx::message

#endif
