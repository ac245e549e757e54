// Processor features used by the accelerated paths (AES-NI, SHA-NI) and a switch that forces the
// portable code, so both paths can be exercised on one machine.
#pragma once

#include <atomic>
#include <cstdint>

// The processor offers the instructions (detected once with cpuid).
bool CZeltaCPU_HasAESNI();
bool CZeltaCPU_HasSHANI();

// false: every function uses its portable code from now on; true (the default): the accelerated
// code where the processor offers it. Contexts may be created under one setting and used under the other.
void CZeltaCPU_SetAccelerated(bool allowed);
bool CZeltaCPU_IsAccelerated();

// Offered and allowed. Inline: the single-block functions ask on every call.
enum : uint32_t { CZELTACPU_DETECTED = 1, CZELTACPU_AESNI = 2, CZELTACPU_SHANI = 4, CZELTACPU_FORCED_PORTABLE = 8 };
// Feature bits and the portable switch in one word (constant-initialised, nothing to construct).
extern std::atomic<uint32_t> CZeltaCPU_State;
uint32_t CZeltaCPU_Detect();

inline bool CZeltaCPU_Use(uint32_t feature) {
  uint32_t s = CZeltaCPU_State.load(std::memory_order_relaxed);
  if ((s & CZELTACPU_DETECTED) == 0) s = CZeltaCPU_Detect();
  return (s & (feature | CZELTACPU_FORCED_PORTABLE)) == feature;
}
inline bool CZeltaCPU_UseAESNI() { return CZeltaCPU_Use(CZELTACPU_AESNI); }
inline bool CZeltaCPU_UseSHANI() { return CZeltaCPU_Use(CZELTACPU_SHANI); }
