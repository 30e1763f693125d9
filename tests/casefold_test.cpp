// Names folded as file systems that fold case compare them.
#include "casefold.h"

#include <gtest/gtest.h>

#include <string>

namespace kv1sndx {
namespace {

TEST(CaseFold, FoldsEachLetterAsUnicodeDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"CITALOG.RES", "citalog.res"},
      {"\xc3\x89t\xc3\xa9.res", "\xc3\xa9t\xc3\xa9.res"},        // Été: été
      {"\xe2\x84\xaa", "k"},                                     // the Kelvin sign
      {"\xce\xa3\xce\x9f\xce\xa6", "\xcf\x83\xce\xbf\xcf\x86"},  // ΣΟΦ: σοφ
      {"\xd0\x94\xd0\xb0", "\xd0\xb4\xd0\xb0"},                  // Да: да
      {"\xe1\xba\x9e", "\xc3\x9f"},                              // ẞ: ß, one letter
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},                  // Deseret, beyond 16 bits
      {"a\xff\xc3(b", "a\xff\xc3(b"},                            // no UTF-8: as it is
      {"\xe2\x82\xac 100", "\xe2\x82\xac 100"},                  // no letters to fold
  };
  for (const auto& [name, folded] : cases) EXPECT_EQ(foldcase(name), folded) << name;
}

}  // namespace
}  // namespace kv1sndx
