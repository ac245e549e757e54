/*
 * Turns dotted version texts into numeric fields and puts them in order. Parse walks the text once
 * and closes a field at each dot or at the terminating NUL. Compare walks the longer field list
 * and reads absent fields as zero. IsNewer joins the two, so a text that does not parse, on either
 * side, never counts as newer.
 */
#include "TMVUpdateVersion.h"

bool TMVUpdateVersion_Parse(const char* text, TMVUpdateVersion* out) {
  if (text == nullptr || out == nullptr) return false;
  // Filled in a local and copied out only on success, so *out is left untouched when parsing
  // fails.
  TMVUpdateVersion version{};
  uint32_t digits = 0;
  uint32_t value = 0;
  for (const char* at = text;; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      // Nine digits cap a field at 999999999, which is below 2^32, so the multiply on the next
      // line cannot overflow.
      if (++digits > TMV_VERSION_MAX_DIGITS) return false;
      value = value * 10u + static_cast<uint32_t>(c - '0');
      continue;
    }
    if (c != '.' && c != '\0') return false;
    // Every field holds at least one digit: no leading, trailing or doubled dot.
    if (digits == 0 || version.Count == TMV_VERSION_MAX_FIELDS) return false;
    version.Fields[version.Count++] = value;
    if (c == '\0') break;
    digits = 0;
    value = 0;
  }
  *out = version;
  return true;
}

int TMVUpdateVersion_Compare(const TMVUpdateVersion& a, const TMVUpdateVersion& b) {
  const uint32_t count = a.Count > b.Count ? a.Count : b.Count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t left = i < a.Count ? a.Fields[i] : 0;
    const uint32_t right = i < b.Count ? b.Fields[i] : 0;
    // The first differing field decides: comparing 2.10.0 with 2.9.1 stops at index 1, where 10 >
    // 9 gives 1.
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

bool TMVUpdateVersion_IsNewer(const char* offered, const char* running) {
  TMVUpdateVersion newer, current;
  // Both texts must parse before the comparison runs; the && order skips it otherwise.
  return TMVUpdateVersion_Parse(offered, &newer) && TMVUpdateVersion_Parse(running, &current) &&
         TMVUpdateVersion_Compare(newer, current) > 0;
}
