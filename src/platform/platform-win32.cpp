#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The name `name` (no folder in it) in the folder open as `folder`, opened
// through the folder's handle: nothing of the folder's path is looked up
// again, so that a folder or a junction put in its place changes nothing.
HANDLE openinfolder(int folder, const std::string& name, ACCESS_MASK access, ULONG disposition,
                    ULONG options) {
  std::wstring wide = widepath(name);
  if (wide.empty() || wide.size() > 32767 || wide.find_first_of(L"/\\") != std::wstring::npos) {
    errno = wide.empty() ? ENOENT : EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING path;
  path.Buffer = wide.data();
  path.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  path.MaximumLength = path.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, handleof(folder), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status =
      NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                   kShareAll, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    errno = errnofor(RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// What kind of file `h` is, and which.
FileKind kindof(HANDLE h, FileId& id, DWORD* attributes = nullptr) {
  if (GetFileType(h) != FILE_TYPE_DISK) return FileKind::other;  // a device, a pipe, the console
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return FileKind::unknown;
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  id.device = info.dwVolumeSerialNumber;
  id.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                                 : FileKind::regular;
}

// The file or folder of the handle `h` removed, and the handle closed.
int disposeof(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return -1;
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  const bool done = SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
  if (!done) errno = errnofor(GetLastError());
  CloseHandle(h);
  return done ? 0 : -1;
}

}  // namespace

// A folder is held by a handle opened once, as a descriptor of the C
// runtime (which closes it as any other); the files in it are made,
// replaced and removed through it.
int sysopenfolder(const std::string& name) {
  const HANDLE h = CreateFileW(
      widepath(name).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, kShareAll,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errnofor(GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

int sysopenin(int folder, const std::string& name, OpenFor how) {
  if (folder == kNoFolder) return sysopen(name, how);
  const bool reading = how == OpenFor::reading;
  const ULONG options =
      FILE_NON_DIRECTORY_FILE | (how == OpenFor::rewriting ? FILE_OPEN_REPARSE_POINT : 0);
  const HANDLE h = openinfolder(folder, name, reading ? GENERIC_READ : GENERIC_WRITE,
                                how == OpenFor::creating ? FILE_CREATE : FILE_OPEN, options);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // Neither a device nor, to be written again, a link (as sysopen()).
  FileId id;
  DWORD attributes = 0;
  const FileKind kind = kindof(h, id, &attributes);
  if (kind == FileKind::other ||
      (how == OpenFor::rewriting && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    CloseHandle(h);
    errno = kind == FileKind::other ? kDevice : ELOOP;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h),
                                   (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

int sysrenamein(int folder, const std::string& from, const std::string& to) {
  if (folder == kNoFolder) return sysrename(from, to);
  const std::wstring wide = widepath(to);
  const HANDLE h = openinfolder(folder, from, DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // The new name, in the same folder, given through its handle too (to
  // the system's own call, which takes it as it is).
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFORMATION) + wide.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = handleof(folder);
  info->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, wide.data(), info->FileNameLength);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      NtSetInformationFile(h, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
  const bool done = NT_SUCCESS(status);
  if (!done) errno = errnofor(RtlNtStatusToDosError(status));
  CloseHandle(h);
  return done ? 0 : -1;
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

int sysunlinkin(int folder, const char* name) {
  if (folder == kNoFolder) return sysunlink(name);
  return disposeof(openinfolder(folder, name, DELETE, FILE_OPEN,
                                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
}

int sysmakefolderin(int folder, const std::string& name) {
  if (folder == kNoFolder) return CreateDirectoryW(widepath(name).c_str(), nullptr) ? 0 : -1;
  const HANDLE h =
      openinfolder(folder, name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE);
  if (h == INVALID_HANDLE_VALUE) return -1;
  CloseHandle(h);
  return 0;
}

int sysremovefolderin(int folder, const std::string& name) {
  if (folder == kNoFolder) return RemoveDirectoryW(widepath(name).c_str()) ? 0 : -1;
  return disposeof(
      openinfolder(folder, name, DELETE, FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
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

FileKind sysnameinfoin(int folder, const std::string& name, FileId& id) {
  if (folder == kNoFolder) return sysnameinfo(name, id);
  const HANDLE h = openinfolder(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN, 0);
  if (h == INVALID_HANDLE_VALUE) return FileKind::unknown;
  const FileKind kind = kindof(h, id);
  CloseHandle(h);
  return kind;
}

FileKind sysentryinfoin(int folder, const std::string& name, FileId& id, bool& link,
                        bool& writable) {
  DWORD attributes = 0;
  if (folder == kNoFolder) {
    attributes = GetFileAttributesW(widepath(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::unknown;
  } else {
    const HANDLE h =
        openinfolder(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return FileKind::unknown;
    FileId own;
    const bool known = kindof(h, own, &attributes) != FileKind::unknown;
    CloseHandle(h);
    if (!known) return FileKind::unknown;
  }
  link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  // What it leads to, where it is a link.
  return sysnameinfoin(folder, name, id);
}

FileKind sysnameinfo(const std::string& name, FileId& id) {
  // Folders too: they open only with backup semantics, and for no access.
  const HANDLE h = CreateFileW(widepath(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileKind::unknown;
  const FileKind kind = kindof(h, id);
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

}  // namespace kv1sndx
