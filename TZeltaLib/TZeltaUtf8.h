// UTF-8 read and written one character at a time, by Unicode's table of well-formed sequences:
// no overlong forms, no surrogates, nothing past U+10FFFF. Each reader decides what a malformed
// sequence becomes; this only says where it ends.
#pragma once

#include <cstddef>
#include <cstdint>

struct TZeltaUtf8Sequence {
  bool WellFormed;     // a whole well-formed sequence starts at the text
  uint32_t CodePoint;  // its code point (only when WellFormed)
  size_t Length;       // its length; when malformed or cut, its longest well-formed start (at least 1)
};

// The sequence at text; available (at least 1) bytes may be read.
TZeltaUtf8Sequence TZeltaUtf8_Next(const uint8_t* text, size_t available);

// The code point's UTF-8 form written to bytes: its length (1 to 4).
size_t TZeltaUtf8_Encode(uint32_t codePoint, char bytes[4]);
