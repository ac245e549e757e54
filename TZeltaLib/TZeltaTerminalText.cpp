// Terminal-safe forms of outside texts.
#include "TZeltaTerminalText.h"

#include <cstdint>

#include "TZeltaMemory.h"
#include "TZeltaUtf8.h"

namespace {

bool SteersTheTerminal(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
         codePoint == 0x2029 || (codePoint >= 0x202A && codePoint <= 0x202E) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void AppendUtf8(uint32_t codePoint, std::string* out) {
  char bytes[4];
  out->append(bytes, TZeltaUtf8_Encode(codePoint, bytes));
}

}  // namespace

std::string TZeltaTerminalText_FromUTF8(const char* text, size_t length) {
  std::string out;
  if (text == nullptr) return out;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
  while (length > 0) {
    const TZeltaUtf8Sequence sequence = TZeltaUtf8_Next(at, length);
    // A malformed byte is one '?' each: the terminal shows how much was wrong.
    const size_t taken = sequence.WellFormed ? sequence.Length : 1;
    // Well-formed characters that steer the terminal, such as U+2028 (three bytes), also become a
    // single '?'.
    if (sequence.WellFormed && !SteersTheTerminal(sequence.CodePoint))
      AppendUtf8(sequence.CodePoint, &out);
    else
      out.push_back('?');
    at += taken;
    length -= taken;
  }
  return out;
}

std::string TZeltaTerminalText_FromLatin1(const char* text, size_t length) {
  std::string out;
  if (text == nullptr) return out;
  // Each byte is its own code point, so 0xE9 is written as the two bytes C3 A9. Bytes 0x80..0x9F
  // fall in the C1 range and become '?'.
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (SteersTheTerminal(c))
      out.push_back('?');
    else
      AppendUtf8(c, &out);
  }
  return out;
}

std::string TZeltaTerminalText_FromLatin1(const TZeltaMemory& text) {
  // The text is read from FileData for Count() bytes; no terminator is needed.
  return TZeltaTerminalText_FromLatin1(reinterpret_cast<const char*>(text.FileData),
                                       static_cast<size_t>(text.Count()));
}
