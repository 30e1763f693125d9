// What a run reports as it goes, as values: each recording, each chunk it
// could not extract whole, each failure and the end. The console prints
// them as progress lines or a listing, the web page as rows; none of them
// reads another's text.
#ifndef KV1SNDX_EVENTS_H
#define KV1SNDX_EVENTS_H

#include <cstdint>
#include <string>

#include "movchunk.h"
#include "streams.h"

namespace kv1sndx {

struct Recording {
  std::uint64_t number = 0;     // 1, 2, ... in the order found
  std::uint64_t offset = 0;     // the input offset of its "MOVI"
  std::uint32_t declared = 0;   // the sample bytes its header declares
  std::uint64_t samples = 0;    // the sample bytes written: fewer where the input ends first
  std::uint64_t samplesat = 0;  // the input offset of its first sample
  std::string file;             // the output it is written to
};

// A chunk not extracted, or not whole; the run goes on.
struct Warning {
  enum class Kind {
    passedby,    // its header is not a real chunk's, or the input ends before its samples
    cutsamples,  // the input ends inside its samples: `file` holds `have` of `need`
    notshown,    // at the end: `count` more of `why`'s kind were passed by unshown
  };
  Kind kind = Kind::passedby;
  std::uint64_t byte = 0;  // where the chunk starts
  HeadRead why;            // passedby, notshown: what its header held
  std::string file;        // cutsamples
  std::uint64_t have = 0;  // cutsamples
  std::uint64_t need = 0;  // cutsamples
  // passedby: the last of its kind to be shown; the rest are counted.
  bool lastshown = false;
  std::uint64_t count = 0;  // notshown
};

// What stops the run of one input.
struct Failure {
  enum class Kind {
    cannotwrite,  // an output cannot be opened
    readerror,    // the input cannot be read at `byte`
    writeerror,   // an output cannot be written
    clash,        // sound `number` would replace sound `theirs` of `earlier`, written before
  };
  Kind kind = Kind::cannotwrite;
  std::string file;    // the output concerned; readerror: the one being written, or ""
  std::string failed;  // cannotwrite: the file the system refused, where another
  std::string reason;  // the system's reason
  std::uint64_t byte = 0;
  Discarded discarded;  // readerror with a file, writeerror: what became of it
  std::uint64_t number = 0;
  std::uint64_t theirs = 0;
  std::string earlier;
};

// Told of each event of one input's run, in order.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  Observer(Observer&&) = delete;
  Observer& operator=(Observer&&) = delete;
  virtual ~Observer() = default;

  // Its file is created; the samples come next (`samples` is 0 yet).
  virtual void opened(const Recording& /*r*/) {}
  // Its file is complete.
  virtual void written(const Recording& /*r*/) {}
  virtual void warned(const Warning& /*w*/) {}
  virtual void failed(const Failure& /*f*/) {}
  // The run is over: `complete` when the input was read to its end.
  virtual void ended(bool /*complete*/) {}
};

}  // namespace kv1sndx

#endif
