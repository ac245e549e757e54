// The process-wide random generator held by QVRP and guarded by QVRP.Mutex. The generator of
// the cryptography module plugs in here; until it is seeded, Generate reports false and callers
// draw from the kernel instead.
#pragma once

#include <cstddef>
#include <cstdint>

void* TZeltaRandom_CreateContext();
void TZeltaRandom_FreeContext(void* context);
// Seeds the generator with the start-up seed block; true when it is ready.
bool TZeltaRandom_Init(void* context, const uint8_t* seed, size_t length);
bool TZeltaRandom_Generate(void* context, uint8_t* out, size_t length);
