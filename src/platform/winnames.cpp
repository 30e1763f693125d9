#include "winnames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kv1sndx {

namespace {

// Whether the part of a path `part` is a device to Windows: its name up to
// its first dot or colon, blanks at its end dropped, is one of theirs.
bool devicename(std::string part) {
  part = part.substr(0, part.find_first_of(".:"));
  while (!part.empty() && part.back() == ' ') part.pop_back();
  for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::array<const char*, 6> kPlain = {"CON", "PRN",    "AUX",
                                                    "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kPlain.begin(), kPlain.end(), part) != kPlain.end()) return true;
  if (part.compare(0, 3, "COM") != 0 && part.compare(0, 3, "LPT") != 0) return false;
  const std::string digit = part.substr(3);
  // 1 to 9, and the superscript digits ¹ ² ³, which Windows takes too.
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string windowsrefuses(const std::string& path, bool writing) {
  if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0) return "";
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find_first_of("/\\", from);
    if (to == std::string::npos) to = path.size();
    const std::string part = path.substr(from, to - from);
    if (!part.empty() && part != "." && part != "..") {
      if (devicename(part)) {
        return "Windows takes the name " + part +
               " for a device (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 are devices, "
               "whatever follows a dot)";
      }
      if (writing && (part.back() == '.' || part.back() == ' ')) {
        return "Windows cuts the dot or blank at the end of the name \"" + part +
               "\", which would then name another file";
      }
    }
    from = to + 1;
  }
  return "";
}

}  // namespace kv1sndx
