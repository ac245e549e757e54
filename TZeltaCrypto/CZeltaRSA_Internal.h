// Raw RSA steps shared by the RSA units; not part of the module's interface.
#pragma once

#include "CZeltaRSA.h"

// out (keyLen bytes) = in^E mod N; in is keyLen bytes below N. 0 or CZELTARSA_ERR_NOT_ALLOWED.
TQVError CZeltaRSA_RawPublic(CZeltaRSA* rsa, const uint8_t* in, uint8_t* out);
// out (keyLen bytes) = in^D mod N by the CRT parts. 0 or CZELTARSA_ERR_NOT_ALLOWED.
TQVError CZeltaRSA_RawPrivate(CZeltaRSA* rsa, const uint8_t* in, uint8_t* out);

// Known-answer tests only: while a source is set on the calling thread, EMSA-PSS encoding takes
// its salt from it instead of a generator. Null restores the generators.
typedef bool (*CZeltaRSA_PssSaltSource)(void* argument, uint8_t* salt, uint16_t length);
void CZeltaRSA_SetPssSaltSource(CZeltaRSA_PssSaltSource source, void* argument);

// Most primes key generation draws for P, and for Q, before it gives up (a public exponent
// that shares a factor with every P - 1 or Q - 1 drawn). Adjustable per thread for tests; 0
// restores the default.
enum : uint32_t { CZELTARSA_GEN_MAX_DRAWS = 100 };
void CZeltaRSA_SetGenMaxDraws(uint32_t draws);
