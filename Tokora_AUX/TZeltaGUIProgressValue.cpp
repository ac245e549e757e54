/*
 * Free functions for the progress bar's arithmetic, working on a plain value struct with no
 * widget. Set stores the bounds and the clamped value, then derives the percentage. FilledWidth
 * and Text turn that percentage into pixels and into a label, each clamping it to 0 to 100 again.
 */
#include "TZeltaGUIProgressValue.h"

#include <cstdio>

TZeltaGUIProgressValue TZeltaGUIProgressValue_Initial() {
  TZeltaGUIProgressValue state;
  state.MinValue = 0;
  state.MaxValue = 100;
  state.Value = 0;
  state.Percent = 0.0f;
  return state;
}

void TZeltaGUIProgressValue_Set(TZeltaGUIProgressValue* state, uint32_t value, uint32_t min, uint32_t max) {
  if (!state) return;
  if (min != kZeltaGUIProgressKeep) state->MinValue = min;
  if (max != kZeltaGUIProgressKeep) state->MaxValue = max;
  const uint32_t upper = state->MaxValue;
  // Example: min 50 and max 20 make min 20, so a value of 35 becomes 20, and 0 %.
  if (state->MinValue > upper) state->MinValue = upper;
  if (value < state->MinValue) value = state->MinValue;
  if (value > upper) value = upper;
  state->Value = value;
  // Equal bounds would divide by zero.
  if (upper == state->MinValue) {
    state->Percent = 0.0f;
  } else {
    // Example: bounds 0 and 200 with value 50 give 25 %.
    const float done = static_cast<float>(state->Value - state->MinValue);
    const float whole = static_cast<float>(upper - state->MinValue);
    state->Percent = done / whole * 100.0f;
  }
}

int32_t TZeltaGUIProgressValue_FilledWidth(int32_t backWidth, float percent) {
  // !(percent > 0) also rejects NaN. Example: width 300 at 33.3 % gives 99.
  if (backWidth <= 0 || !(percent > 0.0f)) return 0;
  if (percent > 100.0f) percent = 100.0f;
  return static_cast<int32_t>(static_cast<float>(backWidth) * percent / 100.0f);
}

void TZeltaGUIProgressValue_Text(float percent, char* text, size_t size) {
  if (!text || size == 0) return;
  if (!(percent > 0.0f)) percent = 0.0f;
  if (percent > 100.0f) percent = 100.0f;
  snprintf(text, size, "%d%%", static_cast<int>(percent));
}
