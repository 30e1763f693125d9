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

namespace {

// errno for what Windows said went wrong.
int errnofor(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
      return EIO;
    default:
      return EINVAL;
  }
}

}  // namespace

// Output files are opened with delete sharing, so that a console control
// handler, on a thread of its own, can remove the one being written while
// it is still open.
int sysopen(const std::string& name, OpenFor how) {
  if (how == OpenFor::reading) {
    return ::_wopen(widepath(name).c_str(), _O_RDONLY | _O_BINARY);
  }
  // In the order of OpenFor: -, creating, replacing, rewriting.
  constexpr DWORD kDisposition[] = {0, CREATE_NEW, OPEN_ALWAYS, OPEN_EXISTING};
  const HANDLE h = CreateFileW(widepath(name).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               kDisposition[static_cast<int>(how)], FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errnofor(GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

int sysopenanew(const std::string& name) {
  const std::string made = name + ".kv1sndx-new";
  const int fd = sysopen(made, OpenFor::creating);
  if (fd < 0) return -1;
  ::_close(fd);
  if (!MoveFileExW(widepath(made).c_str(), widepath(name).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::_wunlink(widepath(made).c_str());
    errno = EACCES;
    return -1;
  }
  return sysopen(name, OpenFor::rewriting);
}

int sysclose(int fd) { return ::_close(fd); }

std::int64_t sysread(int fd, void* p, std::size_t n) {
  return ::_read(fd, p, static_cast<unsigned>(n > kMaxIo ? kMaxIo : n));
}

// A read with the offset in an OVERLAPPED: on a handle opened for
// synchronous use it waits like any other read.
std::int64_t sysreadat(int fd, void* p, std::size_t n, std::uint64_t at) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD got = 0;
  if (ReadFile(h, p, static_cast<DWORD>(n > kMaxIo ? kMaxIo : n), &got, &where)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF) return 0;
  errno = errnofor(error);
  return -1;
}

std::int64_t systell(int fd) { return ::_lseeki64(fd, 0, SEEK_CUR); }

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

FileKind sysfileinfo(int fd, FileId& id) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (GetFileType(h) != FILE_TYPE_DISK) return FileKind::other;  // a device, a pipe, the console
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return FileKind::unknown;
  id.device = info.dwVolumeSerialNumber;
  id.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                                 : FileKind::regular;
}

FileKind sysnameinfo(const std::string& name, FileId& id) {
  const int fd = sysopen(name, OpenFor::reading);
  if (fd < 0) return FileKind::unknown;
  const FileKind kind = sysfileinfo(fd, id);
  ::_close(fd);
  return kind;
}

int sysstdin() {
  _setmode(0, _O_BINARY);  // no line-end translation, no end at a Ctrl+Z byte
  return 0;
}

std::string sysreason(int err) { return std::strerror(err); }

// The C runtime keeps descriptors 0 to 2 for the standard streams even when
// they have no handle, so no file the run opens can take their place.
void sysfillstdstreams() {}

namespace {

void (*onfatal)() = nullptr;

// Ctrl+C, Ctrl+Break, a closed console window, logging off, shutting down:
// each ends the run at once, as an interrupt ends a Windows program, once
// the file being written is dealt with. This runs on a thread of its own.
BOOL WINAPI fatalevent(DWORD /*event*/) {
  if (onfatal != nullptr) onfatal();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void sysonfatalsignal(void (*cleanup)()) {
  onfatal = cleanup;
  SetConsoleCtrlHandler(fatalevent, TRUE);
}

}  // namespace kv1sndx
