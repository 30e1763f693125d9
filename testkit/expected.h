// What the tool must produce, written out here independently of its code:
// the dialogue on standard output and the bytes of a WAV file.
#ifndef KV1SNDX_TESTKIT_EXPECTED_H
#define KV1SNDX_TESTKIT_EXPECTED_H

#include <cstdint>
#include <string>

#include "resbuilder.h"

namespace kv1sndx::testkit {

// Standard output of a run up to its first progress line.
inline const std::string kDialogue =
    "KV1 log extractor v1.1\n\n"
    "The input file must be \"XXXalog.res\" or \"XXXbark.res\", where\n"
    "\"XXX\" is either \"cit\", \"ger\", or \"frn\" depending on which\n"
    "language you want. These files are found on your Korvane 1 CD\n"
    "in the folder \"CDROM\\DATA\"\n\n"
    "Enter input file name: "
    "\nEnter output file base name (e.g. if  you enter \"sound\", the program\n"
    "will output files \"sound1.wav\", \"sound2.wav\", etc.): "
    "\n\n";

// A WAV file holding `samples`, built byte by byte.
inline Bytes wav(const Bytes& samples) {
  const auto n = static_cast<std::uint32_t>(samples.size());
  const auto le32 = [](std::uint32_t v) -> Bytes {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  };
  Bytes f;
  const auto put = [&f](const Bytes& b) { f.insert(f.end(), b.begin(), b.end()); };
  put({'R', 'I', 'F', 'F'});
  put(le32(n + 36));
  put({'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
  put({0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'});
  put(le32(n));
  put(samples);
  return f;
}

}  // namespace kv1sndx::testkit

#endif
