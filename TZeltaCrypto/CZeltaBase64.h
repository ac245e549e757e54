// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks). Outputs are not NUL-terminated.
#pragma once

#include <cstdint>

// Returns 4 * ceil(length / 3); writes only when output, data and length are all given.
uint64_t BASE64_Encode(const uint8_t* data, uint64_t length, char* output);
// Returns the decoded length: 3/4 of the significant characters minus the "=" that end them.
// Blanks, tabs and line ends are skipped. 0 (nothing written) for a null or empty text, a count
// of significant characters that is not a multiple of 4, a character outside the alphabet, or
// "=" anywhere but in the last two places. Writes only when output is given.
uint64_t BASE64_Decode(const char* text, uint64_t length, uint8_t* output);
