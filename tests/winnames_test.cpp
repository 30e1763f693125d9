#include "winnames.h"

#include <gtest/gtest.h>

#include <string>

namespace kv1sndx {
namespace {

TEST(WindowsNames, DevicesAndNamesCutShortAreRefused) {
  struct Case {
    const char* path;
    bool writing;
    bool refused;
  };
  const Case cases[] = {
      {"LPT1.wav", true, true},
      {"out/lpt9.WAV", true, true},
      {"nul.res", false, true},
      {"C:\\games\\Con.tar.gz", false, true},
      {"AUX", true, true},
      {"com1 .txt", true, true},        // blanks before the dot are dropped
      {"COM\xC2\xB9.wav", true, true},  // COM and a superscript one
      {"CONOUT$", true, true},
      {"NUL:", false, true},
      {"PRN/x1.wav", true, true},  // a folder's name too
      {"out /x1.wav", true, true},
      {"out./x1.wav", true, true},
      {"x1.wav.", true, true},
      {"x1.wav.", false, false},  // read as Windows finds it
      {"LPT10.wav", true, false},
      {"COM0.wav", true, false},
      {"CONSOLE.wav", true, false},
      {"xcon.wav", true, false},
      {"NULL.res", false, false},
      {"C:", true, false},
      {"./../sounds/citalog1.wav", true, false},
      {"\\\\?\\C:\\x\\NUL.res", false, false},  // taken as it is
      {"\\\\.\\D:", false, false},
      {"\\\\.\\COM1", false, false},  // a device named as one: told by its handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(!windowsrefuses(c.path, c.writing).empty(), c.refused)
        << windowsrefuses(c.path, c.writing);
  }
  EXPECT_EQ(windowsrefuses("out/LPT1.wav", true),
            "Windows takes the name LPT1.wav for a device (CON, PRN, AUX, NUL, COM1 to COM9 and "
            "LPT1 to LPT9 are devices, whatever follows a dot)");
  EXPECT_EQ(windowsrefuses("out /x1.wav", true),
            "Windows cuts the dot or blank at the end of the name \"out \", which would then "
            "name another file");
}

}  // namespace
}  // namespace kv1sndx
