// The process-wide random generator: a CZeltaRNG (CTR_DRBG on AES-128) of the cryptography
// module, seeded from QVRP's seed block at start-up. Callers hold QVRP.Mutex.
#include "TZeltaRandom.h"

#include <cstdlib>
#include <cstring>

#include "CZeltaRNG.h"

void* TZeltaRandom_CreateContext() { return calloc(1, sizeof(CZeltaRNG)); }

void TZeltaRandom_FreeContext(void* context) {
  if (context == nullptr) return;
  explicit_bzero(context, sizeof(CZeltaRNG));
  free(context);
}

bool TZeltaRandom_Init(void* context, const uint8_t* seed, size_t length) {
  if (context == nullptr || seed == nullptr || length < 64) return false;
  return CZeltaRNG_Init(static_cast<CZeltaRNG*>(context), seed, 64, nullptr, nullptr) == 1;
}

bool TZeltaRandom_Generate(void* context, uint8_t* out, size_t length) {
  if (context == nullptr || out == nullptr || length == 0) return false;
  CZeltaRNG* rng = static_cast<CZeltaRNG*>(context);
  for (size_t done = 0; done < length;) {
    const uint32_t n = length - done < (1u << 30) ? static_cast<uint32_t>(length - done) : (1u << 30);
    if (CZeltaRNG_Random(rng, out + done, n, 0) != 1) return false;
    done += n;
  }
  return true;
}
