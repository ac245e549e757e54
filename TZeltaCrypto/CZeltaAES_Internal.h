// Block functions of AES shared between the portable and the AES-NI source. The schedule is the
// byte form kept in CZeltaAES::schedule; rounds is 10, 12 or 14.
#pragma once

#include <cstddef>
#include <cstdint>

void CZeltaAES_EncryptPortable(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]);
void CZeltaAES_DecryptPortable(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]);

// Processor with AES-NI and SSE4.1 only.
void CZeltaAES_EncryptNI(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]);
void CZeltaAES_DecryptNI(const uint8_t* schedule, int rounds, const uint8_t in[16], uint8_t out[16]);
// CBC over whole blocks; chain holds the vector on entry and the last chaining block on return.
void CZeltaAES_CBCEncryptNI(const uint8_t* schedule, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t chain[16]);
void CZeltaAES_CBCDecryptNI(const uint8_t* schedule, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                            uint8_t chain[16]);
