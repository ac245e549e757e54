// Texts from outside (certificate names, the provider's device names and messages) made fit for a
// terminal: printed as UTF-8, with every character that could steer the terminal instead of being
// read (control characters C0, DEL and C1, the line and paragraph separators and the
// bidirectional embeddings, overrides and isolates) and every malformed byte shown as '?'.
#pragma once

#include <cstddef>
#include <string>

class TZeltaMemory;

// UTF-8 text (a certificate's name as its ASN.1 string holds it).
std::string TZeltaTerminalText_FromUTF8(const char* text, size_t length);
// ISO-8859-1 text (what UTF8ToMemory made of a provider text).
std::string TZeltaTerminalText_FromLatin1(const char* text, size_t length);
std::string TZeltaTerminalText_FromLatin1(const TZeltaMemory& text);
