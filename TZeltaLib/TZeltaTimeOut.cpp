// TZeltaTimeOut: monotonic clock reads and the elapsed-time text.
#include "TZeltaTimeOut.h"

#include <ctime>

#include "TZeltaMemory.h"

uint64_t TZeltaTimeOut::NowMS() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds times 1000 plus whole milliseconds of the nanoseconds: 5 s and 250,000,000 ns give
  // 5250.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool TZeltaTimeOut::GetFormatedTime(TZeltaMemory* output, bool days, bool hours, bool minutes, bool seconds,
                                    bool milliseconds) const {
  return FormatElapsed(WhatTimeMS(), output, days, hours, minutes, seconds, milliseconds);
}

bool TZeltaTimeOut::FormatElapsed(uint64_t elapsedMS, TZeltaMemory* output, bool days, bool hours, bool minutes,
                                  bool seconds, bool milliseconds) {
  if (!output) return false;
  struct Part {
    bool Asked;
    const char* Separator;
    uint64_t Whole;   // the count in this unit
    uint64_t Range;   // the reduction when it is not the first part written
  };
  // Worked example: 90,061,001 ms with all parts asked gives "1-1:1:1.1"; with only hours and
  // minutes it gives "25:1", because the first part keeps its whole count. Numbers are not
  // zero-padded.
  const Part parts[] = {
      {days, "", elapsedMS / 86400000u, 360},
      {hours, "-", elapsedMS / 3600000u, 24},
      {minutes, ":", elapsedMS / 60000u, 60},
      {seconds, ":", elapsedMS / 1000u, 60},
      {milliseconds, ".", elapsedMS, 1000},
  };
  // The output is cleared first; with no part asked it stays empty and true is still returned.
  output->Clear();
  bool first = true;
  for (const Part& part : parts) {
    if (!part.Asked) continue;
    uint64_t value = first ? part.Whole : part.Whole % part.Range;
    output->AddFormat("%s%llu", first ? "" : part.Separator, static_cast<unsigned long long>(value));
    first = false;
  }
  return true;
}
