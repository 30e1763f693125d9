#include "dialogue.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "KV1SNDX.h"
#include "consolelines.h"
#include "messages.h"

namespace kv1sndx {

namespace {

constexpr const char* kBanner =
    "KV1 log extractor v1.1\n\n"
    "The input file must be \"XXXalog.res\" or \"XXXbark.res\", where\n"
    "\"XXX\" is either \"cit\", \"ger\", or \"frn\" depending on which\n"
    "language you want. These files are found on your Korvane 1 CD\n"
    "in the folder \"CDROM\\DATA\"\n\n";
constexpr const char* kAskInput = "Enter input file name: ";
constexpr const char* kAskBase =
    "\nEnter output file base name (e.g. if  you enter \"sound\", the program\n"
    "will output files \"sound1.wav\", \"sound2.wav\", etc.): ";

// Says why an answer cannot name a file, if it cannot.
bool badanswer(const std::string& word, message::Prompt p, std::ostream& err) {
  if (word.empty()) {
    err << message::noanswer(p);  // the input ended before it
    return true;
  }
  if (word.find('\0') != std::string::npos) {
    err << message::nulanswer(p);
    return true;
  }
  return false;
}

}  // namespace

int dialogue(std::istream& in, std::ostream& out, std::ostream& err, Storage& storage,
             const WhyOutFailed& whyout) {
  out << kBanner << kAskInput;
  std::string filenin;
  in >> filenin;
  out << kAskBase;
  std::string filenoutbase;
  in >> filenoutbase;
  out << "\n\n";
  // Nothing is written under a name the user did not give: an empty base
  // would scatter "1.wav", "2.wav", ... over the current folder.
  if (badanswer(filenin, message::Prompt::input, err) ||
      badanswer(filenoutbase, message::Prompt::base, err)) {
    return kFailure;
  }

  std::unique_ptr<ByteSource> inf;
  try {
    inf = storage.openin(filenin);
  } catch (const IoError& e) {
    err << message::cannotread(filenin, e.what());
    return kFailure;
  }
  ProgressLines lines(out, err, filenin, true);
  const bool complete = Run(*inf, filenoutbase, storage, lines).readtoend();
  return exitstatus(complete, out, err, whyout);
}

}  // namespace kv1sndx
