// Standard output as the run writes it: gathered in a buffer of its own and
// written out when the buffer fills, at every line end on a terminal, and
// when the stream is flushed; and, when a signal ends the run, every whole
// line still held goes out before the process ends, so that each file
// written has its line.
#ifndef KV1SNDX_LINEBUFFER_H
#define KV1SNDX_LINEBUFFER_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>

namespace kv1sndx {

class LineBuffer : public std::streambuf {
 public:
  // Writes to the descriptor `fd`; `eachline`: at every line end.
  LineBuffer(int fd, bool eachline);
  ~LineBuffer() override;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  LineBuffer(LineBuffer&&) = delete;
  LineBuffer& operator=(LineBuffer&&) = delete;

  // For a dying run, from a signal handler: writes out the whole lines
  // held by the buffer that is in use, if any.
  static void writeoutlines();

  // The system's reason for the first write that failed, or "".
  std::string failure() const;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  static constexpr std::size_t kCapacity = std::size_t{64} << 10;

  // Writes out everything held; false when the descriptor fails.
  bool flush();
  // Writes `n` bytes at `p`, with signals held, until a signal waits.
  bool writeall(const char* p, std::size_t n);

  int fd_;
  bool eachline_;
  std::unique_ptr<char[]> buf_;
  // What is held: [begin_, end_) of buf_. A signal handler reads these.
  std::atomic<std::size_t> begin_{0};
  std::atomic<std::size_t> end_{0};
  int failed_ = 0;  // errno of the first write that failed
};

}  // namespace kv1sndx

#endif
