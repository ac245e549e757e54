// Version texts of the update: dotted numbers ("2.10.0"), compared field by field as numbers, so
// "2.10.0" is newer than "2.9.1". Only digits and single dots between them are a version: a blank,
// a sign, a letter, an empty field or more than TMV_VERSION_MAX_FIELDS fields is not one. A field
// that is missing at the end counts as 0 ("2.1" equals "2.1.0").
#pragma once

#include <cstdint>

enum : uint32_t {
  TMV_VERSION_MAX_FIELDS = 8,
  TMV_VERSION_MAX_DIGITS = 9,  // per field: every field fits in 32 bits
};

struct TMVUpdateVersion {
  uint32_t Fields[TMV_VERSION_MAX_FIELDS];
  uint32_t Count;
};

// True when text is a version; *out receives its fields.
bool TMVUpdateVersion_Parse(const char* text, TMVUpdateVersion* out);
// -1, 0 or 1 as a is older than, equal to or newer than b.
int TMVUpdateVersion_Compare(const TMVUpdateVersion& a, const TMVUpdateVersion& b);
// True only when both texts are versions and offered is newer than running.
bool TMVUpdateVersion_IsNewer(const char* offered, const char* running);
