/*
 * Hands the text and its limits unchanged to TWindowText_FromUTF8.
 */
#include "TAuxWindowText.h"

#include "TWindowText.h"

bool TAuxWindowText_Prepare(const char* utf8Text, size_t maxLines, size_t maxBytes, TZeltaMemory* out) {
  return TWindowText_FromUTF8(utf8Text, maxLines, maxBytes, out);
}
