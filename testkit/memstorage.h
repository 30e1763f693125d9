// The run's files held in memory, with faults on demand: an input that
// arrives a few bytes at a time or fails at a given byte, output files that
// cannot be created, and a disk that fills up.
#ifndef KV1SNDX_MEMSTORAGE_H
#define KV1SNDX_MEMSTORAGE_H

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "bufferedwindow.h"
#include "resbuilder.h"
#include "storage.h"
#include "streams.h"

namespace kv1sndx::testkit {

// The plain window, looking through each block as it comes.
class LookingWindow : public BufferedWindow {
 public:
  LookingWindow(ByteSource& src, std::size_t capacity, Look look)
      : BufferedWindow(src, capacity), look_(look) {}
  bool more() override {
    looked_ = Looked();  // the bytes held may have moved
    if (!BufferedWindow::more()) return false;
    looked_.looked = true;
    const std::size_t n = newest(looked_.from);
    looked_.found = look_(looked_.from, n);
    return true;
  }
  Looked looked() const override { return looked_; }

 private:
  Look look_;
  Looked looked_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(Bytes data, std::size_t maxread = std::numeric_limits<std::size_t>::max(),
                        std::uint64_t errorat = std::numeric_limits<std::uint64_t>::max())
      : data_(std::move(data)), maxread_(maxread), errorat_(errorat) {}

  // Runs the reader's look over every block, as a source that reads ahead
  // on a thread of its own does.
  void looking(bool on) { looking_ = on; }
  // Moves to any offset, as a regular file does.
  void seekable(bool on) { seekable_ = on; }
  std::int64_t length() override {
    return seekable_ ? static_cast<std::int64_t>(data_.size()) : -1;
  }
  bool seek(std::uint64_t offset) override {
    if (!seekable_ || offset > data_.size()) return false;
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }

  std::unique_ptr<ByteWindow> window(std::size_t capacity, Look look,
                                     std::size_t /*reach*/) override {
    if (!looking_ || look == nullptr) return nullptr;
    return std::make_unique<LookingWindow>(*this, capacity, look);
  }

  std::size_t read(std::uint8_t* p, std::size_t n) override {
    if (pos_ >= errorat_) throw ReadError("Input/output error");
    n = std::min({n, maxread_, data_.size() - pos_});
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, errorat_ - pos_));
    if (n > 0) std::memcpy(p, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  Bytes data_;
  bool looking_ = false;
  bool seekable_ = false;
  std::size_t pos_ = 0;
  std::size_t maxread_;
  std::uint64_t errorat_;
};

class MemoryStorage : public Storage {
 public:
  // The input every openin() gets, whatever the name.
  MemoryStorage& input(Bytes data, std::size_t maxread = std::numeric_limits<std::size_t>::max(),
                       std::uint64_t errorat = std::numeric_limits<std::uint64_t>::max()) {
    input_ = std::move(data);
    maxread_ = maxread;
    errorat_ = errorat;
    hasinput_ = true;
    return *this;
  }
  // The inputs opened from now on look through what they read.
  MemoryStorage& looking(bool on) {
    looking_ = on;
    return *this;
  }
  // openout() of this name fails, for `reason`.
  MemoryStorage& refuse(const std::string& name, std::string reason = "Permission denied") {
    refused_[name] = std::move(reason);
    return *this;
  }
  // Only this many more bytes fit on the disk.
  MemoryStorage& quota(std::uint64_t bytes) {
    quota_ = bytes;
    return *this;
  }

  std::unique_ptr<ByteSource> openin(const std::string& /*name*/) override {
    if (!hasinput_) throw IoError("No such file or directory");
    auto in = std::make_unique<MemorySource>(input_, maxread_, errorat_);
    in->looking(looking_);
    return in;
  }

  // Standard input carries the same input.
  std::unique_ptr<ByteSource> openstdin() override { return openin("-"); }

  std::unique_ptr<ByteSink> openout(const std::string& name) override {
    const auto refused = refused_.find(name);
    if (refused != refused_.end()) throw IoError(refused->second);
    const bool created = files.count(name) == 0;
    files[name].clear();
    return std::make_unique<Sink>(*this, name, created);
  }

  std::map<std::string, Bytes> files;
  std::set<std::string> finished;

 private:
  class Sink : public ByteSink {
   public:
    Sink(MemoryStorage& s, std::string name, bool created)
        : s_(s), name_(std::move(name)), created_(created) {
      s_.finished.erase(name_);
    }
    void write(const std::uint8_t* p, std::size_t n) override {
      Bytes& f = s_.files[name_];
      const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(n, s_.quota_));
      f.insert(f.end(), p, p + room);
      s_.quota_ -= room;
      if (room < n) throw WriteError("No space left on device");
    }
    void patch(std::uint64_t offset, const std::uint8_t* p, std::size_t n) override {
      Bytes& f = s_.files[name_];
      if (offset + n > f.size()) throw WriteError("Invalid argument");
      std::memcpy(f.data() + offset, p, n);
    }
    void finish() override { s_.finished.insert(name_); }
    Discarded discard() noexcept override {
      Discarded d;
      d.created = created_;
      if (created_) {
        s_.files.erase(name_);
      } else {
        s_.files[name_].clear();
      }
      return d;
    }

   private:
    MemoryStorage& s_;
    std::string name_;
    bool created_;
  };

  Bytes input_;
  bool hasinput_ = false;
  bool looking_ = false;
  std::size_t maxread_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t errorat_ = std::numeric_limits<std::uint64_t>::max();
  std::map<std::string, std::string> refused_;  // and why
  std::uint64_t quota_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace kv1sndx::testkit

#endif
