// Files that keep nothing: what a listing extracts into.
#ifndef KV1SNDX_NULLOUTPUT_H
#define KV1SNDX_NULLOUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "streams.h"

namespace kv1sndx {

class NullOutput : public OutputFiles {
 public:
  std::unique_ptr<ByteSink> openout(const std::string& /*name*/) override {
    return std::make_unique<Sink>();
  }

 private:
  class Sink : public ByteSink {
   public:
    void write(const std::uint8_t* /*p*/, std::size_t /*n*/) override {}
    void patch(std::uint64_t /*offset*/, const std::uint8_t* /*p*/, std::size_t /*n*/) override {}
    void finish() override {}
    Discarded discard() noexcept override { return {}; }
  };
};

}  // namespace kv1sndx

#endif
