// Terminal-safe forms of outside texts.
#include "TZeltaTerminalText.h"

#include <cstdint>

#include "TZeltaMemory.h"

namespace {

bool SteersTheTerminal(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
         codePoint == 0x2029 || (codePoint >= 0x202A && codePoint <= 0x202E) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void AppendUtf8(uint32_t codePoint, std::string* out) {
  if (codePoint < 0x80) {
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// One well-formed UTF-8 sequence at text: its code point and length; false for a malformed or
// cut sequence (then one byte is taken).
bool DecodeOne(const uint8_t* text, size_t left, uint32_t* codePoint, size_t* length) {
  const uint8_t lead = text[0];
  size_t expected = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (lead < 0x80) {
    *codePoint = lead;
    *length = 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
    *codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    *codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    *codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  if (left < expected) return false;
  for (size_t i = 1; i < expected; ++i) {
    const uint8_t next = text[i];
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return false;
    *codePoint = (*codePoint << 6) | (next & 0x3F);
  }
  *length = expected;
  return true;
}

}  // namespace

std::string TZeltaTerminalText_FromUTF8(const char* text, size_t length) {
  std::string out;
  if (text == nullptr) return out;
  const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
  while (length > 0) {
    uint32_t codePoint = 0;
    size_t taken = 1;
    if (DecodeOne(at, length, &codePoint, &taken) && !SteersTheTerminal(codePoint))
      AppendUtf8(codePoint, &out);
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
  return TZeltaTerminalText_FromLatin1(reinterpret_cast<const char*>(text.FileData),
                                       static_cast<size_t>(text.Count()));
}
