// Cell texts are shown as text, whatever they hold: the toolkit draws ISO-8859-1 bytes, so a
// text from outside (a device's name, a certificate's subject, in UTF-8) is converted first, and
// control characters other than a line break never reach the glyph painter.
#pragma once

#include "TZeltaMemory.h"

// What stands in for a control character in a cell.
const char kZeltaGUICellControlReplacement = '?';

// Replaces every control character (C0, DEL and C1, NUL included) other than a line break; a
// carriage return before a line break is dropped with it becoming the line break. Returns how
// many bytes were replaced or dropped.
uint32_t TZeltaGUIGrid_ReplaceControlCharacters(TZeltaMemory* Value);

// Puts a UTF-8 text into a cell's value buffer as ISO-8859-1 ("?" for what has no form there),
// with its control characters replaced; for OnGetValue callbacks showing text from outside.
// False (the buffer left empty) for a null text or a failed conversion.
bool TZeltaGUIGrid_SetValueUTF8(TZeltaMemory* Value, const char* Utf8Text);
