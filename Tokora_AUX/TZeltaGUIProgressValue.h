// The arithmetic of the progress bar: bounds, the clamped value, the percentage, the filled width
// and the percentage text. Kept apart from the widget so it can be checked without a window.
#pragma once

#include <cstddef>
#include <cstdint>

// "Keep this bound" for TZeltaGUIProgressValue_Set.
const uint32_t kZeltaGUIProgressKeep = 0xFFFFFFFFu;

struct TZeltaGUIProgressValue {
  uint32_t MinValue;  // 0 at first
  uint32_t MaxValue;  // 100 at first
  uint32_t Value;     // always within the bounds; 0 at first
  float Percent;      // (Value - MinValue) as a percentage of (MaxValue - MinValue); 0 at first
};

// The starting values: bounds 0 and 100, value 0, 0 %.
TZeltaGUIProgressValue TZeltaGUIProgressValue_Initial();
// New bounds (kZeltaGUIProgressKeep keeps one) and value: a lower bound above the upper one
// becomes the upper one, the value is clamped to the bounds, equal bounds give 0 %.
void TZeltaGUIProgressValue_Set(TZeltaGUIProgressValue* state, uint32_t value, uint32_t min, uint32_t max);
// The filled part of a bar whose background is backWidth pixels wide, truncated towards zero.
int32_t TZeltaGUIProgressValue_FilledWidth(int32_t backWidth, float percent);
// The percentage truncated to a whole number and a percent sign ("45%" for 45.8).
void TZeltaGUIProgressValue_Text(float percent, char* text, size_t size);
