// Byte-order and rotation helpers shared by the hash and cipher sources of this folder.
#pragma once

#include <cstdint>
#include <cstring>

namespace zcrypto {

// Reads through memcpy, so p needs no alignment; the swap turns the host's little-endian word into
// the big-endian value.
inline uint32_t Load32BE(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
inline uint64_t Load64BE(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline void Store32BE(uint8_t* p, uint32_t v) {
  v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}
inline void Store64BE(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
}
inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void Store32LE(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// Masking the right shift with 31 keeps it in range when n is 0: (32 - 0) & 31 is 0, so the result
// is x | x = x instead of an undefined 32-bit shift.
inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }
inline uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << ((32 - n) & 31)); }
inline uint64_t Rotr64(uint64_t x, int n) { return (x >> n) | (x << ((64 - n) & 63)); }

}  // namespace zcrypto

// The LE helpers are plain copies and the BE helpers always swap, so both are right only on a
// little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the module is written for little-endian hosts");
