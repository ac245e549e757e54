/*
 * Decodes one UTF-8 sequence by Unicode's table of well-formed sequences and encodes a code point
 * back. The terminal text converter uses both, and the window title cleaner uses the decoder.
 */
#include "TZeltaUtf8.h"

TZeltaUtf8Sequence TZeltaUtf8_Next(const uint8_t* text, size_t available) {
  const uint8_t lead = text[0];
  if (lead < 0x80) return {true, lead, 1};
  size_t expected;
  uint32_t codePoint;
  // Only the first continuation byte has a narrower range: E0 needs A0..BF (no overlong forms), ED
  // needs 80..9F (no surrogates), F0 needs 90..BF (no overlong forms) and F4 needs 80..8F (nothing
  // past U+10FFFF).
  uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Lone continuation bytes 80..BF, C0, C1 and F5..FF start no sequence.
    return {false, 0, 1};
  }
  size_t length = 1;
  // A bad or missing continuation stops the loop: with "E2 82" and two bytes available, the length
  // is 2 and the sequence is malformed.
  while (length < expected && length < available) {
    const uint8_t next = text[length];
    if (next < (length == 1 ? low : 0x80) || next > (length == 1 ? high : 0xBF)) break;
    codePoint = (codePoint << 6) | (next & 0x3F);
    ++length;
  }
  if (length < expected) return {false, 0, length};
  // Worked example: E2 82 AC gives 0x2, then (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
  return {true, codePoint, length};
}

// No terminator is written; callers append exactly the returned count, e.g. 0xE9 gives C3 A9 and
// 2.
size_t TZeltaUtf8_Encode(uint32_t codePoint, char bytes[4]) {
  if (codePoint < 0x80) {
    bytes[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}
