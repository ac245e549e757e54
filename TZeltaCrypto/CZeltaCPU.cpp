// Feature detection for the accelerated paths; the portable code is always built.
#include "CZeltaCPU.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Starts at zero, so the first feature query runs Probe; a forced-portable bit set before that is
// kept through detection.
std::atomic<uint32_t> CZeltaCPU_State{0};

namespace {

uint32_t Probe() {
  // DETECTED is set even where cpuid is unavailable, so a processor without the features is not
  // probed again.
  uint32_t features = CZELTACPU_DETECTED;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0, aes = (c & (1u << 25)) != 0;
    if (aes && sse41) features |= CZELTACPU_AESNI;
    if (ssse3 && sse41 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29)) != 0) features |= CZELTACPU_SHANI;
  }
#endif
  return features;
}

}  // namespace

// Detection sets its bits once; the portable switch keeps its own bit.
uint32_t CZeltaCPU_Detect() {
  uint32_t s = CZeltaCPU_State.load(std::memory_order_relaxed);
  if ((s & CZELTACPU_DETECTED) == 0) {
    const uint32_t features = Probe();
    // Two threads may both probe; OR-ing the same bits twice is harmless, and the returned value
    // keeps any forced-portable bit already in the state.
    s = CZeltaCPU_State.fetch_or(features, std::memory_order_relaxed) | features;
  }
  return s;
}

bool CZeltaCPU_HasAESNI() { return (CZeltaCPU_Detect() & CZELTACPU_AESNI) != 0; }
bool CZeltaCPU_HasSHANI() { return (CZeltaCPU_Detect() & CZELTACPU_SHANI) != 0; }

void CZeltaCPU_SetAccelerated(bool allowed) {
  if (allowed) CZeltaCPU_State.fetch_and(~static_cast<uint32_t>(CZELTACPU_FORCED_PORTABLE), std::memory_order_relaxed);
  else CZeltaCPU_State.fetch_or(CZELTACPU_FORCED_PORTABLE, std::memory_order_relaxed);
}
bool CZeltaCPU_IsAccelerated() {
  return (CZeltaCPU_State.load(std::memory_order_relaxed) & CZELTACPU_FORCED_PORTABLE) == 0;
}
