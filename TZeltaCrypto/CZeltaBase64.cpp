// Base64 encoder and decoder (a 256-entry decoding table built at compile time).
#include "CZeltaBase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding classes besides the values 0..63.
constexpr uint8_t kPad = 0x40;   // "="
constexpr uint8_t kSkip = 0x80;  // blank or line end: ignored
constexpr uint8_t kBad = 0xFF;   // outside the alphabet: the text is refused

struct DecodeTable {
  uint8_t v[256];
  constexpr DecodeTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = kBad;
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    v[static_cast<uint8_t>('=')] = kPad;
    v[static_cast<uint8_t>(' ')] = kSkip;
    v[static_cast<uint8_t>('\t')] = kSkip;
    v[static_cast<uint8_t>('\r')] = kSkip;
    v[static_cast<uint8_t>('\n')] = kSkip;
  }
};
constexpr DecodeTable kDecode{};

// Counts the significant characters and the "=" that end them. False for a character outside the
// alphabet, a character after "=", more than two "=", or a count that is not a multiple of 4.
bool Scan(const uint8_t* t, uint64_t length, uint64_t* count, uint32_t* pad) {
  uint64_t i = 0;
  // Runs of plain alphabet characters are checked eight at a time.
  for (; i + 8 <= length; i += 8) {
    const uint8_t* d = kDecode.v;
    const uint8_t any = d[t[i]] | d[t[i + 1]] | d[t[i + 2]] | d[t[i + 3]] | d[t[i + 4]] | d[t[i + 5]] |
                        d[t[i + 6]] | d[t[i + 7]];
    if (any & 0xC0) break;
  }
  uint64_t n = i;
  uint32_t p = 0;
  for (; i < length; ++i) {
    const uint8_t c = kDecode.v[t[i]];
    if (c < 64) {
      if (p != 0) return false;
      ++n;
    } else if (c == kPad) {
      if (++p > 2) return false;
      ++n;
    } else if (c != kSkip) {
      return false;
    }
  }
  if (n % 4 != 0) return false;
  *count = n;
  *pad = p;
  return true;
}

// Writes up to 3 bytes of one group, without passing the end of the output.
inline void PutGroup(const uint8_t q[4], uint8_t* out, uint64_t* written, uint64_t size) {
  const uint32_t v = (uint32_t(q[0] & 63) << 18) | (uint32_t(q[1] & 63) << 12) | (uint32_t(q[2] & 63) << 6) |
                     (q[3] & 63);
  const uint8_t bytes[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  for (int j = 0; j < 3 && *written < size; ++j) out[(*written)++] = bytes[j];
}

}  // namespace

uint64_t BASE64_Encode(const uint8_t* data, uint64_t length, char* output) {
  const uint64_t size = (length + 2) / 3 * 4;
  if (output == nullptr || data == nullptr || length == 0) return size;
  const uint8_t* p = data;
  char* o = output;
  uint64_t n = length;
  for (; n >= 3; n -= 3, p += 3, o += 4) {
    const uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (n != 0) {
    const uint32_t v = (uint32_t(p[0]) << 16) | (n == 2 ? uint32_t(p[1]) << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = n == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  return size;
}

uint64_t BASE64_Decode(const char* text, uint64_t length, uint8_t* output) {
  if (text == nullptr || length == 0) return 0;
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  uint64_t count = 0;
  uint32_t pad = 0;
  if (!Scan(t, length, &count, &pad) || count == 0) return 0;
  const uint64_t size = count / 4 * 3 - pad;
  if (output == nullptr) return size;
  const uint8_t* d = kDecode.v;
  uint64_t written = 0;
  if (count == length) {
    // No blanks: whole groups straight from the text, the padded one last.
    const uint64_t whole = count / 4 - (pad != 0 ? 1 : 0);
    uint8_t* o = output;
    for (uint64_t g = 0; g < whole; ++g, t += 4, o += 3) {
      const uint32_t v = (uint32_t(d[t[0]]) << 18) | (uint32_t(d[t[1]]) << 12) | (uint32_t(d[t[2]]) << 6) | d[t[3]];
      o[0] = static_cast<uint8_t>(v >> 16);
      o[1] = static_cast<uint8_t>(v >> 8);
      o[2] = static_cast<uint8_t>(v);
    }
    written = whole * 3;
    if (pad != 0) {
      const uint8_t q[4] = {d[t[0]], d[t[1]], d[t[2]], d[t[3]]};
      PutGroup(q, output, &written, size);
    }
    return size;
  }
  uint8_t q[4];
  int have = 0;
  for (uint64_t i = 0; i < length; ++i) {
    const uint8_t c = d[t[i]];
    if (c == kSkip) continue;
    q[have++] = c;
    if (have == 4) {
      PutGroup(q, output, &written, size);
      have = 0;
    }
  }
  return size;
}
