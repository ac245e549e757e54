// Block transforms of SHA-256 shared between the portable and the SHA-NI source.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint32_t CZeltaSHA256_K[64];

// Whole 64-byte blocks; the SHA-NI form needs a processor with SHA, SSSE3 and SSE4.1.
void CZeltaSHA256_ProcessPortable(uint32_t state[8], const uint8_t* data, size_t blocks);
void CZeltaSHA256_ProcessNI(uint32_t state[8], const uint8_t* data, size_t blocks);
