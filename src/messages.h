// Every line the tool writes to standard error, worded in one place. Each
// comes whole, line end and all, so that it can go out in one write, in the
// form "kv1sndx: FILE: message" or "kv1sndx: FILE: byte N: message".
#ifndef KV1SNDX_MESSAGES_H
#define KV1SNDX_MESSAGES_H

#include <cstdint>
#include <string>

#include "fileio.h"
#include "movchunk.h"
#include "moviereader.h"

namespace kv1sndx::message {

// Why a header is impossible ("impossible data length 0"), or "".
std::string headproblem(HeadProblem problem, const MovHead& head);

// The chunk at `byte` of `in` is not extracted, for the reason in `r`.
std::string notextracted(const std::string& in, std::uint64_t byte, const HeadRead& r);

// The input ended inside the samples of the chunk at `byte`.
std::string cutsamples(const std::string& in, std::uint64_t byte, const std::string& out,
                       std::uint64_t have, std::uint64_t declared);

std::string cannotread(const std::string& in, const std::string& reason);
std::string cannotwrite(const std::string& out, const std::string& reason);

// Reading `in` failed at `byte`; `out`, being written then, was given up as `d`.
std::string readerror(const std::string& in, std::uint64_t byte, const std::string& reason);
std::string readerror(const std::string& in, std::uint64_t byte, const std::string& reason,
                      const std::string& out, const Discarded& d);

// Writing `out` failed, and the file was given up as `d`.
std::string writeerror(const std::string& out, const std::string& reason, const Discarded& d);

std::string stdoutfailed();

// Sound `number` of `in` is not written: its name `out` holds sound
// `theirs` of `earlier`, written before in the same run.
std::string clash(const std::string& in, std::uint64_t number, const std::string& out,
                  std::uint64_t theirs, const std::string& earlier);
// The problem with two FILEs whose sounds would all take the same names.
std::string samenames(const std::string& first, const std::string& second);

// The command line is wrong: `problem`, then where to look.
std::string misuse(const std::string& problem);

// A signal ends the run while `out` is being written: the line is the head
// followed by the fate; `created` says whether the file was to be removed
// (else emptied), `ok` whether that worked. In two pieces, so that a signal
// handler can choose the end without building a string.
std::string stoppedhead(const std::string& out);
const char* stoppedfate(bool created, bool ok);

// The two answers the dialogue asks for.
enum class Prompt { input, base };
// Standard input ended before the answer to `p` was given.
std::string noanswer(Prompt p);
// The answer to `p` holds a NUL byte, where every system ends a name.
std::string nulanswer(Prompt p);

// Past this many chunks not extracted for one reason, the rest are counted.
constexpr unsigned kShownPerReason = 100;
// Said with the last warning of one reason that is shown.
std::string nomoreshown(const std::string& in);
// `count` more chunks were not extracted for the reason in `result`.
std::string notshown(const std::string& in, HeadRead::Result result, std::uint64_t count);

}  // namespace kv1sndx::message

#endif
