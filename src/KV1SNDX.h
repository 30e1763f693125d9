// One extraction run: the console dialogue, the scan over the input file and
// one numbered WAV file for every movie chunk in it.
#ifndef KV1SNDX_KV1SNDX_H
#define KV1SNDX_KV1SNDX_H

#include <iosfwd>
#include <string>
#include <vector>

#include "fileio.h"

namespace kv1sndx {

// Exit status of a run.
constexpr int kSuccess = 0;  // the input was read to its end
constexpr int kFailure = 1;  // the run stopped on a failure
constexpr int kMisuse = 2;   // the command line is wrong

// Writes the sound of every chunk in `in` to `base`1.wav, `base`2.wav, ...,
// opened through `storage`, with a progress line for each on `out`.
// Warnings and errors go to `err`, naming `inname`. Returns true when the
// input was read to its end.
bool extract(ByteSource& in, const std::string& inname, const std::string& base, Storage& storage,
             std::ostream& out, std::ostream& err);

// Prints, for every chunk in `in`, a line with its number, byte offset,
// sample count, length in seconds and the file name extract() would give
// it, then a total. Writes the files only to `keep`, where one is given.
// Returns true when the input was read to its end.
bool list(ByteSource& in, const std::string& inname, const std::string& base, std::ostream& out,
          std::ostream& err, Storage* keep = nullptr);

// The dialogue: asks for the input file name and the output base name on
// `in` and `out`, then extracts. Returns the exit status.
int run(std::istream& in, std::ostream& out, std::ostream& err, Storage& storage);

// The whole tool as the command line `args` (without the program's name)
// asks: with no arguments the dialogue, else the files it names, listed,
// help or the version. Returns the exit status.
int runtool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Storage& storage);

}  // namespace kv1sndx

#endif
