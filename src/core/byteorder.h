// Little-endian numbers at a place in a byte array: every multi-byte field
// the tool reads from a resource file or writes into a WAV file.
#ifndef KV1SNDX_BYTEORDER_H
#define KV1SNDX_BYTEORDER_H

#include <cstdint>

namespace kv1sndx {

constexpr std::uint16_t readle16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::uint32_t readle32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint64_t readle64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(readle32(p)) | static_cast<std::uint64_t>(readle32(p + 4))
                                                       << 32;
}

inline void writele16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void writele32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace kv1sndx

#endif
