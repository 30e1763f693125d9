#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform.h"
#include "winnames.h"
#include "winpath.h"

namespace kv1sndx {

const std::size_t kMaxIo = std::size_t{1} << 30;  // _read and _write count in int
const char* const kPathSeparators = "/\\";
const bool kLinksShow = false;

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

// errno for a name that Windows gave a device for: no C runtime value says it.
constexpr int kDevice = 0x4B56;

// The system's handle behind a C runtime descriptor, which the runtime
// keeps as a number.
HANDLE handleof(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

// Output files are opened with delete sharing, so that a console control
// handler, on a thread of its own, can remove the one being written while
// it is still open.
// Neither is a device that Windows gives for a name: one read is refused,
// one written is never written to (a printer, the console).
int sysopen(const std::string& name, OpenFor how) {
  if (how == OpenFor::reading) {
    const int fd = ::_wopen(widepath(name).c_str(), _O_RDONLY | _O_BINARY);
    if (fd >= 0 && GetFileType(handleof(fd)) == FILE_TYPE_CHAR) {
      ::_close(fd);
      errno = kDevice;
      return -1;
    }
    return fd;
  }
  // An existing name is opened as itself, a link included, never followed.
  const bool creating = how == OpenFor::creating;
  const HANDLE h = CreateFileW(
      widepath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, creating ? CREATE_NEW : OPEN_EXISTING,
      creating ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errnofor(GetLastError());
    return -1;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    errno = kDevice;
    return -1;
  }
  if (!creating) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(h);
      errno = ELOOP;
      return -1;
    }
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

int sysrename(const std::string& from, const std::string& to) {
  if (MoveFileExW(widepath(from).c_str(), widepath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  errno = errnofor(GetLastError());
  return -1;
}

int sysclose(int fd) { return ::_close(fd); }

// Names are used whole here: a folder is reached by its path each time.
int sysopenfolder(const std::string& /*name*/) { return kNoFolder; }
int sysopenin(int /*folder*/, const std::string& name, OpenFor how) { return sysopen(name, how); }
int sysrenamein(int /*folder*/, const std::string& from, const std::string& to) {
  return sysrename(from, to);
}

std::int64_t sysread(int fd, void* p, std::size_t n) {
  return ::_read(fd, p, static_cast<unsigned>(n > kMaxIo ? kMaxIo : n));
}

namespace {

// A file offset for a read or write: on a handle opened for synchronous
// use, one with the offset in an OVERLAPPED waits like any other.
OVERLAPPED fileoffset(std::uint64_t at) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  return where;
}

}  // namespace

std::int64_t sysreadat(int fd, void* p, std::size_t n, std::uint64_t at) {
  OVERLAPPED where = fileoffset(at);
  DWORD got = 0;
  if (ReadFile(handleof(fd), p, static_cast<DWORD>(n > kMaxIo ? kMaxIo : n), &got, &where)) {
    return got;
  }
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

namespace {

// The standard stream the run's thread is writing to, or -1 (a pipe nobody
// reads may keep it there for ever).
std::atomic<int> streamwriting{-1};

}  // namespace

void sysstreamwrite(int fd) { streamwriting = fd; }

std::int64_t syswritesoon(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  // A stream the run's own write waits on takes nothing more.
  if (streamwriting.load() == fd) {
    errno = EAGAIN;
    return -1;
  }
  return syswritesome(fd, a, an, b, bn);
}

std::int64_t syswriteat(int fd, const void* p, std::size_t n, std::uint64_t at) {
  OVERLAPPED where = fileoffset(at);
  DWORD put = 0;
  if (WriteFile(handleof(fd), p, static_cast<DWORD>(n > kMaxIo ? kMaxIo : n), &put, &where)) {
    return put;
  }
  errno = errnofor(GetLastError());
  return -1;
}

// A disc in its drive is read as a folder (D:), whose files fail as any
// file does; reading \\.\D: as a device, and its scratches sector by
// sector, is not done here.
bool sysondisc(int /*fd*/) { return false; }

// The C library's own table of descriptors, which the folders (held by
// path here) do not use.
std::uint64_t sysdescriptorlimit() { return 8192; }

bool sysseek(int fd, std::uint64_t offset) {
  return ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

std::int64_t syslength(int fd) {
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int systruncate(int fd) { return ::_chsize_s(fd, 0) == 0 ? 0 : -1; }

int sysunlink(const char* name) { return ::_wunlink(widepath(name).c_str()); }

int sysunlinkin(int /*folder*/, const char* name) { return sysunlink(name); }

int sysmakefolderin(int /*folder*/, const std::string& name) {
  return CreateDirectoryW(widepath(name).c_str(), nullptr) ? 0 : -1;
}

int sysremovefolderin(int /*folder*/, const std::string& name) {
  return RemoveDirectoryW(widepath(name).c_str()) ? 0 : -1;
}

FileKind sysfileinfo(int fd, FileId& id, std::uint64_t* links, std::int64_t* size) {
  const auto h = handleof(fd);
  if (GetFileType(h) != FILE_TYPE_DISK) return FileKind::other;  // a device, a pipe, the console
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return FileKind::unknown;
  if (links != nullptr) *links = info.nNumberOfLinks;
  if (size != nullptr) {
    *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  }
  id.device = info.dwVolumeSerialNumber;
  id.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                                 : FileKind::regular;
}

FileKind sysnameinfoin(int /*folder*/, const std::string& name, FileId& id) {
  return sysnameinfo(name, id);
}

FileKind sysentryinfoin(int /*folder*/, const std::string& name, FileId& id, bool& link,
                        bool& writable) {
  const DWORD attributes = GetFileAttributesW(widepath(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::unknown;
  link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  return sysnameinfo(name, id);
}

FileKind sysnameinfo(const std::string& name, FileId& id) {
  // Folders too: they open only with backup semantics, and for no access.
  const HANDLE h =
      CreateFileW(widepath(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileKind::unknown;
  BY_HANDLE_FILE_INFORMATION info;
  FileKind kind = FileKind::unknown;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    kind = FileKind::other;
  } else if (GetFileInformationByHandle(h, &info)) {
    id.device = info.dwVolumeSerialNumber;
    id.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                                   : FileKind::regular;
  }
  CloseHandle(h);
  return kind;
}

std::string sysfoldname(const std::string& name) {
  std::wstring wide = widepath(name);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return narrowutf8(wide);
}

unsigned long sysprocessid() { return GetCurrentProcessId(); }

int sysstdin() {
  _setmode(0, _O_BINARY);  // no line-end translation, no end at a Ctrl+Z byte
  return 0;
}

std::string sysrefusesname(const std::string& name, bool writing) {
  return windowsrefuses(name, writing);
}

std::string sysreason(int err) {
  if (err == kDevice) return "Windows gives a device for that name, not a file";
  return std::strerror(err);
}

// The C runtime keeps descriptors 0 to 2 for the standard streams even when
// they have no handle, so no file the run opens can take their place.
bool sysfillstdstreams() { return true; }

bool sysstdoutisterminal() { return ::_isatty(1) != 0; }

namespace {

void (*onfatal)() = nullptr;

// What the run holds while it changes what `onfatal` reads. The handler
// takes it and never gives it back: the process ends with it held, so the
// run cannot go on to free or change anything the handler reads.
CRITICAL_SECTION guard;
bool guardmade = false;

// How long the handler waits for the run to let go. The run holds the
// guard only across a few quick calls, or while it writes to a standard
// stream: a pipe nobody reads may keep it there for ever, and the cleanup
// goes ahead then, since such a write changes nothing the cleanup reads. A
// run that holds it longer for anything else ends without the cleanup,
// which could then read what the run is changing.
constexpr DWORD kGuardWaitMs = 3000;

bool takeguard() {
  for (DWORD waited = 0; waited < kGuardWaitMs; ++waited) {
    if (TryEnterCriticalSection(&guard)) return true;
    if (streamwriting.load() >= 0) return true;
    Sleep(1);
  }
  return false;
}

// Ctrl+C, Ctrl+Break, a closed console window, logging off, shutting down:
// each ends the run at once, as an interrupt ends a Windows program, once
// the file being written is dealt with. This runs on a thread of its own.
BOOL WINAPI fatalevent(DWORD /*event*/) {
  if (onfatal != nullptr && takeguard()) onfatal();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void sysonfatalsignal(void (*cleanup)()) {
  if (!guardmade) InitializeCriticalSection(&guard);
  guardmade = true;
  onfatal = cleanup;
  SetConsoleCtrlHandler(fatalevent, TRUE);
}

void sysholdsignals() {
  if (guardmade) EnterCriticalSection(&guard);
}

void sysreleasesignals() {
  if (guardmade) LeaveCriticalSection(&guard);
}

bool syssignalwaiting() { return false; }

void sysmaskthreadsignals(bool /*masked*/) {}

}  // namespace kv1sndx
