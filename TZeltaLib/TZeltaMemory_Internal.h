// Helpers shared by the TZeltaMemory source files only.
#pragma once

#include <cstdint>

// Overwrites length bytes with zeros (not optimised away) and frees the block; null is allowed.
void TZeltaMemory_WipeAndFree(void* block, uint64_t length);

// Value of a hex digit (either case); 0 for any other character.
uint8_t TZeltaMemory_HexNibble(char character);
bool TZeltaMemory_IsHexDigit(char character);
