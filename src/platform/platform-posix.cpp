/*
 * Carries out the tool's file operations on a POSIX system, mostly as one system call each, whose
 * -1 and errno go straight back to the caller. Names are looked up from an open folder descriptor
 * or, with kNoFolder, from the working directory, and sysopen() and sysnameinfo() simply pass
 * kNoFolder to their folder forms. Apart from descriptors and errno, nothing is kept between
 * calls.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace kv1sndx {

const std::size_t kMaxIo = std::size_t{1} << 30;
const char* const kPathSeparators = "/";
const bool kLinksShow = true;

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

int at(int folder) { return folder == kNoFolder ? AT_FDCWD : folder; }

}  // namespace

int sysopen(const std::string& name, OpenFor how) { return sysopenin(kNoFolder, name, how); }

int sysopenfolder(const std::string& name) {
  return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int sysopenin(int folder, const std::string& name, OpenFor how) {
  if (how == OpenFor::reading) return ::openat(at(folder), name.c_str(), O_RDONLY | O_CLOEXEC);
  // O_NONBLOCK stays: it changes nothing for the regular files that are
  // kept open, and saves a system call for every file. O_EXCL follows no
  // link by itself.
  const int flags = how == OpenFor::creating ? O_CREAT | O_EXCL : O_NOFOLLOW;
  // Nothing here truncates, so an existing file keeps its old bytes until systruncate(). With
  // O_NOFOLLOW a symbolic link as the last part of the name fails with ELOOP. The mode counts only
  // when O_CREAT makes a file.
  return ::openat(at(folder), name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags,
                  kNewFileMode);
}

int sysrenamein(int folder, const std::string& from, const std::string& to) {
  return ::renameat(at(folder), from.c_str(), at(folder), to.c_str());
}

int sysunlinkin(int folder, const char* name) { return ::unlinkat(at(folder), name, 0); }

int sysmakefolderin(int folder, const std::string& name) {
  return ::mkdirat(at(folder), name.c_str(), 0700);
}

// AT_REMOVEDIR makes unlinkat() act as rmdir(), which refuses a folder that still has entries.
int sysremovefolderin(int folder, const std::string& name) {
  return ::unlinkat(at(folder), name.c_str(), AT_REMOVEDIR);
}

int sysclose(int fd) { return ::close(fd); }

int sysrename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

std::int64_t sysread(int fd, void* p, std::size_t n) { return ::read(fd, p, n); }

std::int64_t sysreadat(int fd, void* p, std::size_t n, std::uint64_t at) {
  return ::pread(fd, p, n, static_cast<off_t>(at));
}

std::int64_t systell(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

// The count returned may end inside either piece: with `an` 44 and `bn` 100, a return of 60 means
// all of `a` and 16 bytes of `b` went out. The casts are there because iovec has no const pointer;
// writev() only reads.
std::int64_t syswritesome(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  if (bn > kMaxIo) bn = kMaxIo;
  if (an == 0) return ::write(fd, b, bn);
  iovec parts[2] = {{const_cast<void*>(a), an}, {const_cast<void*>(b), bn}};
  return ::writev(fd, parts, bn == 0 ? 1 : 2);
}

std::int64_t syswritesoon(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  // What a pipe takes once it says it has room: a page, written whole.
  constexpr std::size_t kRoom = 4096;
  constexpr int kMomentMs = 100;
  pollfd ready{fd, POLLOUT, 0};
  // A timeout, an interrupted wait and an error without POLLOUT all come back as EAGAIN.
  if (::poll(&ready, 1, kMomentMs) != 1 || (ready.revents & POLLOUT) == 0) {
    errno = EAGAIN;
    return -1;
  }
  if (an > kRoom) an = kRoom;
  // `a` has first claim on the room: with `an` 100 and `bn` 5000, `bn` becomes 3996; with `an` at
  // 4096 nothing of `b` goes out.
  if (an + bn > kRoom) bn = kRoom - an;
  return syswritesome(fd, a, an, b, bn);
}

void sysstreamwrite(int /*fd*/) {}

std::int64_t syswriteat(int fd, const void* p, std::size_t n, std::uint64_t at) {
  return ::pwrite(fd, p, n > kMaxIo ? kMaxIo : n, static_cast<off_t>(at));
}

bool sysseek(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// The soft limit, which is the one open() runs into; 1048576 stands in where there is no limit or
// it cannot be read.
std::uint64_t sysdescriptorlimit() {
  struct rlimit r {};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1U << 20;
  return static_cast<std::uint64_t>(r.rlim_cur);
}

// A device counts by its type alone, a regular file by the file system it lies on.
bool sysondisc(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return true;
  struct statfs fs {};
  if (!S_ISREG(st.st_mode) || ::fstatfs(fd, &fs) != 0) return false;
  constexpr long kIso9660 = 0x9660;
  constexpr long kUdf = 0x15013346;
  return fs.f_type == kIso9660 || fs.f_type == kUdf;
}

std::int64_t syslength(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// The file position stays where it was, so writing from the start again also needs sysseek() to 0.
int systruncate(int fd) { return ::ftruncate(fd, 0); }

int sysunlink(const char* name) { return ::unlink(name); }

namespace {

// Both numbers are needed, as inode numbers repeat from one file system to another.
FileKind kindof(const struct stat& st, FileId& id) {
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.node = static_cast<std::uint64_t>(st.st_ino);
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  return S_ISDIR(st.st_mode) ? FileKind::directory : FileKind::other;
}

}  // namespace

FileKind sysfileinfo(int fd, FileId& id, std::uint64_t* links, std::int64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileKind::unknown;
  if (links != nullptr) *links = static_cast<std::uint64_t>(st.st_nlink);
  if (size != nullptr) *size = static_cast<std::int64_t>(st.st_size);
  return kindof(st, id);
}

FileKind sysnameinfo(const std::string& name, FileId& id) {
  return sysnameinfoin(kNoFolder, name, id);
}

// Looks at the entry itself: a link is reported as `other` with `id` untouched, and as writable
// without asking, since the access check would follow it to its target. AT_EACCESS asks for the
// effective user, as opening does.
FileKind sysentryinfoin(int folder, const std::string& name, FileId& id, bool& link,
                        bool& writable) {
  struct stat st {};
  if (::fstatat(at(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::unknown;
  link = S_ISLNK(st.st_mode);
  writable = link || ::faccessat(at(folder), name.c_str(), W_OK, AT_EACCESS) == 0;
  return link ? FileKind::other : kindof(st, id);
}

// Follows links, so a link whose target is gone gives unknown.
FileKind sysnameinfoin(int folder, const std::string& name, FileId& id) {
  struct stat st {};
  return ::fstatat(at(folder), name.c_str(), &st, 0) == 0 ? kindof(st, id) : FileKind::unknown;
}

std::string sysfoldname(const std::string& name) { return name; }

unsigned long sysprocessid() { return static_cast<unsigned long>(::getpid()); }

int sysstdin() { return 0; }

std::string sysrefusesname(const std::string& /*name*/, bool /*writing*/) { return ""; }

// Copied into a string at once, as a later strerror() may overwrite its buffer.
std::string sysreason(int err) { return std::strerror(err); }

// Going upwards matters: with 0 and 2 closed, 0 is filled first, so the lowest free descriptor is
// then 2.
bool sysfillstdstreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, which is `fd` itself.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

bool sysstdoutisterminal() { return ::isatty(1) == 1; }

}  // namespace kv1sndx
