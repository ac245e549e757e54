// CRC-32 (reflected IEEE 802.3, polynomial 0xEDB88320) and CRC-16/ARC (reflected 0x8005, initial 0)
// over caller-owned registers. Final values come byte-swapped: in memory they read as the CRC in
// big-endian order (CRC-32 of "123456789" is returned as 0x2639F4CB, bytes CB F4 39 26).
#pragma once

#include <cstdint>

typedef uint32_t CZeltaCRC32;
typedef uint16_t CZeltaCRC16;

bool CZeltaCRC32_Init(CZeltaCRC32* reg);
// False for a length of 0 (or below) or a null pointer.
bool CZeltaCRC32_Update(CZeltaCRC32* reg, const void* data, int32_t length);
// Writes the swapped complement as a native 32-bit value and stores it back into the register.
bool CZeltaCRC32_Final(CZeltaCRC32* reg, uint8_t* out);
// One shot; 0 for null data or a length of 0 (or below).
uint32_t CRC32_Compute(const void* data, int32_t length);

bool CZeltaCRC16_Init(CZeltaCRC16* reg);
bool CZeltaCRC16_Update(CZeltaCRC16* reg, const void* data, uint32_t length);
// Writes the swapped register as a native 16-bit value and stores it back into the register.
bool CZeltaCRC16_Final(CZeltaCRC16* reg, uint8_t* out);
// One shot; 0 for null data (and for an empty input).
uint16_t CRC16_Compute(const void* data, uint32_t length);
