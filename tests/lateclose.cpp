// Loaded into the built tool (LD_PRELOAD) by the end-to-end tests: a regular
// file the tool closes in the folder KV1SNDX_LATE_IN stays open until the
// tool ends. So a file system in user space sees it when it hears late of a
// close (its release comes after the close returns): a file removed while
// it counts it open is kept under a hidden name until then, and its folder
// cannot be removed meanwhile.
//
//   KV1SNDX_LATE_IN  the folder, as the system names it (no link in it)
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// True where `fd` is a regular file right in the folder `folder`.
bool inlatefolder(int fd, const char* folder) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const std::size_t f = std::strlen(folder);
  return std::strncmp(path, folder, f) == 0 && path[f] == '/' &&
         std::strchr(path + f + 1, '/') == nullptr;
}

}  // namespace

extern "C" int close(int fd) {
  static const auto plain = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
  const char* folder = std::getenv("KV1SNDX_LATE_IN");
  if (folder != nullptr && *folder != '\0' && inlatefolder(fd, folder)) return 0;
  return plain(fd);
}
