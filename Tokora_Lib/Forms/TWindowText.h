// Texts from outside (the provider's messages, certificate and device names, an error window's
// data) made ready for a label: converted to the toolkit's ISO-8859-1 ("?" for what has no form
// there), control characters other than the line end shown as blanks, and cut to a number of
// lines and bytes so that no caller can make a window render without end. They are always shown
// as text, never used as a format.
#pragma once

#include <cstddef>

class TZeltaMemory;

// From UTF-8. False only when the conversion itself failed (out is then empty). A null text
// gives "".
bool TWindowText_FromUTF8(const char* utf8Text, size_t maxLines, size_t maxBytes, TZeltaMemory* out);
// The same for a text already in ISO-8859-1 (the client keeps provider texts so): only the
// control characters and the length are dealt with.
bool TWindowText_FromLatin1(const char* latin1Text, size_t maxLines, size_t maxBytes, TZeltaMemory* out);
