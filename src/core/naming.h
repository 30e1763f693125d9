// The names the tool composes and takes apart: the sounds' file names, the
// base name a file's sounds get, a path's last part, and a name as a line
// shows it.
#ifndef KV1SNDX_NAMING_H
#define KV1SNDX_NAMING_H

#include <cstdint>
#include <string>

namespace kv1sndx {

// What separates the parts of the paths the tool takes apart, on every
// system: Windows takes both slashes, and on Unix a backslash in a name is
// rare, where taking it for one only keeps a name from ending inside a
// folder's name.
constexpr const char* kSeparators = "/\\";
bool isseparator(char c);

// What the messages call the FILE "-" and the dialogue's answers: the
// input read from standard input.
constexpr const char* kStandardInput = "standard input";

// The name of sound `number` of a run with the base name `base`:
// base + number + ".wav", nothing between them.
std::string outputname(const std::string& base, std::uint64_t number);

// The base name the sounds of `file` get when none is given: its own path
// without the extension, so that they land next to it.
std::string basefor(const std::string& file);

// The last part of `path`, and what comes before it, separator and all
// ("" for none).
std::string leafof(const std::string& path);
std::string folderof(const std::string& path);

// `leaf` in `folder`, one separator between them; `leaf` itself where
// `folder` is "".
std::string infolder(const std::string& folder, const std::string& leaf);

// What a compressor packed in the file `name` (a path, or an entry's name
// after the last ':'), named as the file is without the compressor's
// extension: game.iso.gz, game.iso.
std::string packedname(const std::string& name);

// A name as a line shows it: as it is, or, where it holds a control
// character, quoted as a shell reads it back ($'a\tb.res').
std::string printable(const std::string& name);

}  // namespace kv1sndx

#endif
