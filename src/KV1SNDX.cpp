#include "KV1SNDX.h"

#include <istream>
#include <memory>
#include <ostream>

#include "messages.h"
#include "moviereader.h"
#include "wavfile.h"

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

}  // namespace

bool extract(ByteSource& in, const std::string& inname, const std::string& base, Storage& storage,
             std::ostream& out, std::ostream& err) {
  MovieReader reader(in);
  std::uint64_t numfiles = 1;
  std::string filenout;
  std::unique_ptr<ByteSink> outf;
  try {
    while (reader.scanmovie()) {
      const std::uint64_t start = reader.offset();
      const HeadRead mh = readmovhead(reader);
      if (mh.result != HeadRead::Result::ok) {
        err << message::notextracted(inname, start, mh);
        reader.advance(sizeof kMovSignature);  // a real chunk may start inside this one
        continue;
      }

      const std::uint32_t movsize = mh.head.movsize();
      filenout = base + std::to_string(numfiles++) + ".wav";
      try {
        outf = storage.openout(filenout);
      } catch (const IoError& e) {
        out << "Couldn't open file \"" << filenout << "\" for output\n";
        err << message::cannotwrite(filenout, e.what());
        return false;
      }
      out << ("File: " + filenout + "   \tSize: " + std::to_string(movsize / 1024) + " KB\n");
      writehead(*outf, movsize);
      const std::uint64_t copied = reader.copyto(*outf, movsize);
      if (copied < movsize) {
        patchsizes(*outf, static_cast<std::uint32_t>(copied));
        err << message::cutsamples(inname, start, filenout, copied, movsize);
      }
      outf->finish();
      outf.reset();
    }
  } catch (const ReadError& e) {
    if (outf) {
      err << message::readerror(inname, reader.readsofar(), e.what(), filenout, outf->discard());
    } else {
      err << message::readerror(inname, reader.readsofar(), e.what());
    }
    return false;
  } catch (const WriteError& e) {
    err << message::writeerror(filenout, e.what(), outf->discard());
    return false;
  }
  return true;
}

int run(std::istream& in, std::ostream& out, std::ostream& err, Storage& storage) {
  out << kBanner << kAskInput;
  std::string filenin;
  in >> filenin;
  out << kAskBase;
  std::string filenoutbase;
  in >> filenoutbase;
  out << "\n\n";

  std::unique_ptr<ByteSource> inf;
  try {
    inf = storage.openin(filenin);
  } catch (const IoError& e) {
    err << message::cannotread(filenin, e.what());
    return kFailure;
  }
  const bool complete = extract(*inf, filenin, filenoutbase, storage, out, err);
  out.flush();
  if (!out) {
    err << message::stdoutfailed();
    return kFailure;
  }
  return complete ? kSuccess : kFailure;
}

}  // namespace kv1sndx
