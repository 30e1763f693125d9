// An output file on disk as the run writes it: the artefact from the moment
// it exists until it is complete, a header held back to go out with the
// samples that follow it, and given up (removed, or emptied) on a failure.
#ifndef KV1SNDX_FILESINK_H
#define KV1SNDX_FILESINK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "artefact.h"
#include "streams.h"

namespace kv1sndx {

class FileSink : public ByteSink {
 public:
  explicit FileSink(const std::string& name) : artefact_(name) {}
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  FileSink(FileSink&&) = delete;
  FileSink& operator=(FileSink&&) = delete;

  // What a dying run removes: set up with signals held, from before the
  // file exists (see DiskStorage::openout).
  Artefact& artefact() { return artefact_; }

  void write(const std::uint8_t* p, std::size_t n) override;
  void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override;
  void finish() override;
  Discarded discard() noexcept override;

 private:
  // Writes out what has gathered, so that the file is up to date.
  void flush();
  // Writes `an` bytes at `a`, then `bn` bytes at `b`.
  void writeall(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn);

  Artefact artefact_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendinglen_ = 0;
};

}  // namespace kv1sndx

#endif
