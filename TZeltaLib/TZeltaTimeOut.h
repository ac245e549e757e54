// TZeltaTimeOut: a stopwatch in milliseconds on the monotonic clock, used for every time limit
// and countdown.
#pragma once

#include <cstdint>

class TZeltaMemory;

class TZeltaTimeOut {
 public:
  TZeltaTimeOut() : Start(0) {}

  // Milliseconds of the monotonic clock.
  static uint64_t NowMS();

  void SetStart() { Start = NowMS(); }
  void SetStart(uint64_t milliseconds) { Start = milliseconds; }
  bool HasStarted() const { return Start != 0; }

  uint64_t WhatTimeMS() const { return NowMS() - Start; }
  uint64_t WhatTimeSEC() const { return WhatTimeMS() / 1000u; }

  bool Overflow(uint64_t limitMS) const { return WhatTimeMS() >= limitMS; }
  bool Overflow(uint32_t seconds, uint32_t milliseconds) const {
    return WhatTimeMS() >= static_cast<uint64_t>(seconds) * 1000u + milliseconds;
  }

  // The elapsed time as "d-h:m:s.ms" with only the asked parts; the first part is the whole count
  // in its unit, the later ones are reduced to their range.
  bool GetFormatedTime(TZeltaMemory* output, bool days, bool hours, bool minutes, bool seconds,
                       bool milliseconds) const;
  static bool FormatElapsed(uint64_t elapsedMS, TZeltaMemory* output, bool days, bool hours, bool minutes,
                            bool seconds, bool milliseconds);

  uint64_t Start;
};
