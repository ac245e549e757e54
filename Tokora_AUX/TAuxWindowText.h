// Texts from outside (the provider's messages, the error window's data) made ready for a label:
// converted from UTF-8 to the toolkit's ISO-8859-1 ("?" for what has no form there), control
// characters other than the line end shown as blanks, and cut to a number of lines and bytes so
// that no caller can make the window render without end.
#pragma once

#include <cstddef>

class TZeltaMemory;

// False only when the conversion itself failed (out is then empty). A null text gives "".
bool TAuxWindowText_Prepare(const char* utf8Text, size_t maxLines, size_t maxBytes, TZeltaMemory* out);
