#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "winpath.h"

namespace kv1sndx {

const std::size_t kMaxIo = std::size_t{1} << 30;  // _read and _write count in int

int sysopen(const std::string& name, OpenFor how) {
  // In the order of OpenFor: reading, creating, replacing, rewriting.
  constexpr int kFlags[] = {_O_RDONLY, _O_WRONLY | _O_CREAT | _O_EXCL, _O_WRONLY | _O_CREAT,
                            _O_WRONLY};
  const int flags = kFlags[static_cast<int>(how)];
  return ::_wopen(widepath(name).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int sysclose(int fd) { return ::_close(fd); }

std::int64_t sysread(int fd, void* p, std::size_t n) {
  return ::_read(fd, p, static_cast<unsigned>(n > kMaxIo ? kMaxIo : n));
}

// Windows has no gathering write for a descriptor: the first piece that is
// not empty goes out.
std::int64_t syswritesome(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  if (an == 0) return ::_write(fd, b, static_cast<unsigned>(bn > kMaxIo ? kMaxIo : bn));
  return ::_write(fd, a, static_cast<unsigned>(an));
}

bool sysseek(int fd, std::uint64_t offset) {
  return ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

int systruncate(int fd) { return ::_chsize_s(fd, 0) == 0 ? 0 : -1; }

int sysunlink(const char* name) { return ::_wunlink(widepath(name).c_str()); }

bool sysfileid(int fd, std::uint64_t& device, std::uint64_t& node) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &info)) {
    return false;
  }
  device = info.dwVolumeSerialNumber;
  node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

std::int64_t syscopyrange(int /*from*/, int /*to*/, std::size_t /*n*/) {
  errno = ENOSYS;
  return -1;
}

std::string sysreason(int err) { return std::strerror(err); }

void sysonfatalsignal(void (* /*cleanup*/)()) {}

}  // namespace kv1sndx
