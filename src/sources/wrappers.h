// Byte sources the search reads others through: one whose first bytes were
// read to tell what it holds, one borrowed, one from a byte on; and the
// one way the search reads past bytes it does not need.
#ifndef KV1SNDX_WRAPPERS_H
#define KV1SNDX_WRAPPERS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "content.h"
#include "streams.h"

namespace kv1sndx {

// A source whose first bytes were read already, to tell what it holds:
// they are handed on first, and it moves where its source can.
class Sniffed : public ByteSource {
 public:
  explicit Sniffed(ByteSource& in);
  Content content() const { return contentof(head_.data(), head_.size()); }
  const std::vector<std::uint8_t>& head() const { return head_; }

  std::size_t read(std::uint8_t* p, std::size_t n) override;
  std::int64_t length() override { return in_.length(); }
  bool seek(std::uint64_t offset) override;

 private:
  void fill(std::size_t size);

  ByteSource& in_;
  std::vector<std::uint8_t> head_;
  std::size_t at_ = 0;
};

// Another's source, read through without owning it.
class Borrowed : public ByteSource {
 public:
  explicit Borrowed(ByteSource& in) : in_(in) {}
  std::size_t read(std::uint8_t* p, std::size_t n) override { return in_.read(p, n); }
  std::int64_t length() override { return in_.length(); }
  bool seek(std::uint64_t offset) override { return in_.seek(offset); }

 private:
  ByteSource& in_;
};

// A source read again from its start, or nullptr where it cannot be.
using Reopen = std::function<std::unique_ptr<ByteSource>()>;

// A source from its byte `start` on: an image after a header of its own.
class Skipped : public ByteSource {
 public:
  Skipped(ByteSource& in, std::uint64_t start);
  std::size_t read(std::uint8_t* p, std::size_t n) override { return in_.read(p, n); }
  std::int64_t length() override;
  bool seek(std::uint64_t offset) override { return in_.seek(start_ + offset); }

 private:
  ByteSource& in_;
  std::uint64_t start_;
};

// Moves `in`, at its start, past its first `n` bytes (or to its end, where
// it is shorter): where it can move, else by reading them.
void passover(ByteSource& in, std::uint64_t n);
// Reads the bytes of `in` from where it is to its end, and drops them.
void drain(ByteSource& in);

}  // namespace kv1sndx

#endif
