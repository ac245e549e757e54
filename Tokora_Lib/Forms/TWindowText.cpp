/*
 * Prepares outside text for a label. The UTF-8 form converts to ISO-8859-1 and passes the result
 * to the Latin-1 form. That form drops CR, turns other control bytes into blanks, and stops at
 * maxLines lines or maxBytes bytes.
 */
#include "TWindowText.h"

#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

bool TWindowText_FromLatin1(const char* latin1Text, size_t maxLines, size_t maxBytes, TZeltaMemory* out) {
  if (!out) return false;
  out->Clear();
  if (!latin1Text) return true;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(latin1Text);
  size_t lines = 1;
  size_t kept = 0;
  for (size_t i = 0; text[i] != 0 && kept < maxBytes; ++i) {
    unsigned char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      // With maxLines 2, "a\nb\nc" keeps "a\nb", and the newline it stops at is not added; a
      // maxLines of 0 still keeps one line, because lines starts at 1.
      if (lines >= maxLines) break;
      ++lines;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      c = ' ';
    }
    if (!out->Add(c)) return false;
    ++kept;
  }
  return true;
}

bool TWindowText_FromUTF8(const char* utf8Text, size_t maxLines, size_t maxBytes, TZeltaMemory* out) {
  if (!out) return false;
  out->Clear();
  if (!utf8Text || !*utf8Text) return true;
  TZeltaMemory converted;
  if (!QVRP.UTF8ToMemory(utf8Text, &converted)) return false;
  return TWindowText_FromLatin1(converted.Text(), maxLines, maxBytes, out);
}
