// Shared by the glyph-cache units only.
#pragma once

// FreeType's text for an error code, or the code in hex when the library has no texts.
const char* TZeltaFont_ErrorText(int error);
