// Names and sentences as JSON strings: valid UTF-8 whatever their bytes.
#include <gtest/gtest.h>

#include <string>

#include "jsonreport.h"

namespace kv1sndx {
namespace {

TEST(JsonString, EscapedAndValidUtf8WhateverTheBytes) {
  const struct {
    std::string in;
    std::string json;
  } cases[] = {
      {"a.res", R"("a.res")"},
      {"say \"hi\" \\ ok", R"("say \"hi\" \\ ok")"},
      {"tab\tline\nbell\x07\x7f", R"("tab\tline\nbell\u0007\u007f")"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\""},
      // No UTF-8: a lone byte, a sequence cut short, an overlong form, a
      // surrogate, past U+10FFFF: each byte that begins none is U+FFFD.
      {"x\xffy", R"("x\ufffdy")"},
      {"\xc3", R"("\ufffd")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonstring(c.in), c.json) << c.json;
}

}  // namespace
}  // namespace kv1sndx
