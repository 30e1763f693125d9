// The extraction run: the scan over an input and one numbered WAV file for
// every movie chunk in it, reported to an observer as it goes.
#ifndef KV1SNDX_KV1SNDX_H
#define KV1SNDX_KV1SNDX_H

#include <cstdint>
#include <string>
#include <utility>

#include "events.h"
#include "naming.h"
#include "streams.h"

namespace kv1sndx {

// Past this many chunks passed by for one reason, the rest are counted.
constexpr unsigned kShownPerReason = 100;

// The names of the sounds that earlier runs wrote, which a run writes over
// none of.
class TakenNames {
 public:
  TakenNames() = default;
  TakenNames(const TakenNames&) = default;
  TakenNames& operator=(const TakenNames&) = default;
  TakenNames(TakenNames&&) = default;
  TakenNames& operator=(TakenNames&&) = default;
  virtual ~TakenNames() = default;
  // Whether sound `number` of the run would take the name of a sound an
  // earlier run wrote: then `earlier` is that run's input and `theirs`
  // that sound's number.
  virtual bool taken(std::uint64_t number, std::string& earlier, std::uint64_t& theirs) const = 0;
};

// One input's run: writes the sound of every chunk in `in` to
// outputname(base, 1), outputname(base, 2), ..., opened through `out`,
// and tells `seen` of each event.
class Run {
 public:
  Run(ByteSource& in, const std::string& base, OutputFiles& out, Observer& seen)
      : in_(in), base_(base), out_(out), seen_(seen) {}

  // No sound takes a name of `taken`, which outlives the run.
  void avoid(const TakenNames& taken) { taken_ = &taken; }

  // Extracts every sound; returns whether the input was read to its end.
  bool readtoend();
  // Sounds 1 to this were written (or begun).
  std::uint64_t written() const { return written_; }

 private:
  ByteSource& in_;
  const std::string& base_;
  OutputFiles& out_;
  Observer& seen_;
  const TakenNames* taken_ = nullptr;
  std::uint64_t written_ = 0;
};

}  // namespace kv1sndx

#endif
