// CRC-32 by slicing eight bytes at a time (table 0 is the standard byte table); CRC-16/ARC per byte
// with the nibble-parity formula.
#include "CZeltaCRC.h"

#include <cstring>

namespace {

struct Crc32Tables {
  uint32_t t[8][256];
  // Table 0 is the bitwise reflected CRC of each byte value; table s is table s-1 advanced through
  // one more zero byte, so t[s][b] is the effect of byte b followed by s zero bytes.
  constexpr Crc32Tables() : t() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
  }
};
constexpr Crc32Tables kCrc32{};

uint32_t Crc32Run(uint32_t crc, const uint8_t* p, size_t n) {
  const auto& t = kCrc32.t;
  for (; n >= 8; n -= 8, p += 8) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    // The register is folded into the first four bytes of the block; each byte then uses the table
    // for the number of bytes that follow it in the block, t[7] for the first down to t[0] for the
    // last.
    lo ^= crc;
    crc = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
          t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
  }
  // The tail of fewer than eight bytes is fed one byte at a time through table 0.
  for (; n != 0; --n) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
  return crc;
}

const uint8_t kOddParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

uint16_t Crc16Run(uint16_t crc, const uint8_t* p, size_t n) {
  uint32_t r = crc;
  for (; n != 0; --n) {
    const uint32_t t = (r ^ *p++) & 0xff;
    r >>= 8;
    // The parity of t, looked up per nibble, decides whether the 0xC001 term is folded in; the two
    // shifted copies of t supply the rest, so no byte table is needed.
    if (kOddParity[t & 0x0f] ^ kOddParity[t >> 4]) r ^= 0xC001;
    r ^= (t << 6) ^ (t << 7);
    // The shifts of t can set bits above bit 15; the mask keeps the register 16 bits wide.
    r &= 0xffff;
  }
  return static_cast<uint16_t>(r);
}

}  // namespace

bool CZeltaCRC32_Init(CZeltaCRC32* reg) {
  if (reg == nullptr) return false;
  *reg = 0xFFFFFFFFu;
  return true;
}

bool CZeltaCRC32_Update(CZeltaCRC32* reg, const void* data, int32_t length) {
  if (reg == nullptr || data == nullptr || length <= 0) return false;
  *reg = Crc32Run(*reg, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
  return true;
}

bool CZeltaCRC32_Final(CZeltaCRC32* reg, uint8_t* out) {
  if (reg == nullptr || out == nullptr) return false;
  // The register keeps this swapped complement rather than the running state, so a later Update
  // continues from the output value.
  const uint32_t v = __builtin_bswap32(~*reg);
  memcpy(out, &v, 4);
  *reg = v;
  return true;
}

uint32_t CRC32_Compute(const void* data, int32_t length) {
  if (data == nullptr || length <= 0) return 0;
  return __builtin_bswap32(~Crc32Run(0xFFFFFFFFu, static_cast<const uint8_t*>(data), static_cast<size_t>(length)));
}

bool CZeltaCRC16_Init(CZeltaCRC16* reg) {
  if (reg == nullptr) return false;
  *reg = 0;
  return true;
}

bool CZeltaCRC16_Update(CZeltaCRC16* reg, const void* data, uint32_t length) {
  if (reg == nullptr || data == nullptr || length == 0) return false;
  *reg = Crc16Run(*reg, static_cast<const uint8_t*>(data), length);
  return true;
}

bool CZeltaCRC16_Final(CZeltaCRC16* reg, uint8_t* out) {
  if (reg == nullptr || out == nullptr) return false;
  const uint16_t v = __builtin_bswap16(*reg);
  memcpy(out, &v, 2);
  *reg = v;
  return true;
}

uint16_t CRC16_Compute(const void* data, uint32_t length) {
  if (data == nullptr) return 0;
  return __builtin_bswap16(Crc16Run(0, static_cast<const uint8_t*>(data), length));
}
