// What the end-to-end tests share: a fresh folder of their own for each
// test, and the sounds they put in the resource files they make there.
#ifndef KV1SNDX_TESTKIT_INFOLDER_H
#define KV1SNDX_TESTKIT_INFOLDER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "resbuilder.h"
#include "tool.h"

namespace kv1sndx::testkit {

inline const Bytes kA = tone(3000, 440.0);  // 2 KB in a progress line
inline const Bytes kB = tone(1500, 660.0);  // 1 KB
inline const Bytes kC = ramp(2048, 3);      // 2 KB, every byte says where it sat

class InFolder : public testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path at(const std::string& name) const { return dir.path() / name; }
};

}  // namespace kv1sndx::testkit

#endif
