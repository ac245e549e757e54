// Interim generator binding: no generator of our own is linked yet, so there is no context and
// every draw falls back to the kernel's generator (see TZeltaRotPadroes::RandomGenerateBuffer).
#include "TZeltaRandom.h"

void* TZeltaRandom_CreateContext() { return nullptr; }
void TZeltaRandom_FreeContext(void*) {}
bool TZeltaRandom_Init(void* context, const uint8_t*, size_t) { return context != nullptr; }
bool TZeltaRandom_Generate(void* context, uint8_t*, size_t) { return false && context; }
