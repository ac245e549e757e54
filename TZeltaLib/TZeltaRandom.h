// The process-wide random generator held by QVRP and guarded by QVRP.Mutex: a CZeltaRNG of the
// cryptography module. Until start-up seeds it, Generate reports false and callers that can
// draw from the kernel instead.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled generator (not ready); null when it cannot be allocated.
void* TZeltaRandom_CreateContext();
// Wipes and frees it.
void TZeltaRandom_FreeContext(void* context);
// Seeds the generator with the 64-byte start-up seed block, which must stay alive (it is read
// again at every reseed); true when it is ready.
bool TZeltaRandom_Init(void* context, const uint8_t* seed, size_t length);
// The caller holds QVRP.Mutex.
bool TZeltaRandom_Generate(void* context, uint8_t* out, size_t length);
