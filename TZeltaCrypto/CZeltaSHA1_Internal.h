// Block transforms of SHA-1 shared between the portable and the SHA-NI source.
#pragma once

#include <cstddef>
#include <cstdint>

// Whole 64-byte blocks; the SHA-NI form needs a processor with SHA, SSSE3 and SSE4.1.
void CZeltaSHA1_ProcessPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
void CZeltaSHA1_ProcessNI(uint32_t state[5], const uint8_t* data, size_t blocks);
