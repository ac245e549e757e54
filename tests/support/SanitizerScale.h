// How far a threaded test goes in the build it runs in. ThreadSanitizer makes every allocation,
// lock and atomic many times slower (a GLX context on the software renderer takes seconds), but it
// reports a lock-order inversion or a race from a single occurrence of each side: a stress loop
// reaches under it in a few rounds what it needs many rounds for elsewhere, and a bound on how
// long a step may take grows with the slowness.
#pragma once

#include "SanitizerThread.h"

// The rounds of a stress loop: roundsUnderThreadSanitizer there, rounds in every other build.
constexpr int TestRounds(int rounds, int roundsUnderThreadSanitizer) {
#ifdef TOKORA_TEST_TSAN
  (void)rounds;
  return roundsUnderThreadSanitizer;
#else
  (void)roundsUnderThreadSanitizer;
  return rounds;
#endif
}

// A failure bound in milliseconds, widened under ThreadSanitizer.
constexpr int TestBoundMS(int boundMS) {
#ifdef TOKORA_TEST_TSAN
  return boundMS * 10;
#else
  return boundMS;
#endif
}
