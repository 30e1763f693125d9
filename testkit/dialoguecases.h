// The dialogue's cases as one table, run both in process (over files in
// memory) and through the built program (on disk): the same answers give
// the same lines, status and files either way.
#ifndef KV1SNDX_TESTKIT_DIALOGUECASES_H
#define KV1SNDX_TESTKIT_DIALOGUECASES_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "resbuilder.h"

namespace kv1sndx::testkit {

struct DialogueCase {
  std::string what;
  std::optional<Bytes> input;  // the file the answers name (any name); none: missing
  std::string answers;
  int status = 0;
  std::string out;
  std::string err;
  // The files written, with their bytes; and names that must not be there.
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<std::string> absent;
  // Outputs that cannot be created: there is no folder of that name on
  // disk; in memory they are refused so.
  std::vector<std::string> nofolder;
};

inline std::vector<DialogueCase> dialoguecases() {
  const Bytes a = ramp(2048);
  const Bytes b = ramp(10, 7);
  const Bytes five = ramp(5, 9);
  const Bytes one = ResBuilder().chunk(five).image();
  Bytes cut = ResBuilder().chunk(b).chunk(a).image();
  cut.resize(1030 + b.size() + 1030 + 1000);
  return {
      {"extracts under the typed base name",
       ResBuilder().raw("junk M").chunk(a).raw("MO").chunk(b).image(),
       "citalog.res\nlogs/log\n",
       0,
       kDialogue + "File: logs/log1.wav   \tSize: 2 KB\nFile: logs/log2.wav   \tSize: 0 KB\n",
       "",
       {{"logs/log1.wav", wav(a)}, {"logs/log2.wav", wav(b)}},
       {"logs/log3.wav"},
       {}},
      {"words after the two names are left",
       one,
       "in.res base extra words\n",
       0,
       kDialogue + "File: base1.wav   \tSize: 0 KB\n",
       "",
       {{"base1.wav", wav(five)}},
       {},
       {}},
      {"blanks and empty lines around the names",
       one,
       "  \t\n in.res \n\n\t base\n",
       0,
       kDialogue + "File: base1.wav   \tSize: 0 KB\n",
       "",
       {{"base1.wav", wav(five)}},
       {},
       {}},
      {"a long base name",
       one,
       "in.res\n" + std::string(200, 'x') + "\n",
       0,
       kDialogue + "File: " + std::string(200, 'x') + "1.wav   \tSize: 0 KB\n",
       "",
       {{std::string(200, 'x') + "1.wav", wav(five)}},
       {},
       {}},
      {"no chunk in the input",
       Bytes{'M', 'O', 'V', 'E'},
       "a b",
       0,
       kDialogue,
       "",
       {},
       {"b1.wav"},
       {}},
      {"an empty input", Bytes{}, "in.res s\n", 0, kDialogue, "", {}, {"s1.wav"}, {}},
      {"10,000 bytes of M", Bytes(10000, 'M'), "in.res s\n", 0, kDialogue, "", {}, {"s1.wav"}, {}},
      {"a chunk cut off by the end of the file",
       cut,
       "in.res s",
       0,
       kDialogue + "File: s1.wav   \tSize: 0 KB\nFile: s2.wav   \tSize: 2 KB\n",
       "kv1sndx: in.res: byte 1040: end of file inside a chunk's samples; s2.wav holds 1000 of "
       "2048 sample bytes\n",
       {{"s1.wav", wav(b)}, {"s2.wav", wav(Bytes(a.begin(), a.begin() + 1000))}},
       {},
       {}},
      {"an input that is not there",
       std::nullopt,
       "missing.res out\n",
       1,
       kDialogue,
       "kv1sndx: missing.res: cannot open for reading: No such file or directory\n",
       {},
       {},
       {}},
      {"answers that end before the first",
       one,
       "",
       1,
       kDialogue,
       "kv1sndx: standard input: ended before the input file name\n",
       {},
       {},
       {}},
      {"answers that end before the base",
       one,
       "in.res",
       1,
       kDialogue,
       "kv1sndx: standard input: ended before the output base name\n",
       {},
       {},
       {}},
      {"an output that cannot be created",
       one,
       "in.res nodir/s",
       1,
       kDialogue + "Couldn't open file \"nodir/s1.wav\" for output\n",
       "kv1sndx: nodir/s1.wav: cannot open for writing: No such file or directory\n",
       {},
       {},
       {"nodir/s1.wav"}},
  };
}

}  // namespace kv1sndx::testkit

#endif
