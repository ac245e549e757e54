// Disk identity from the "ioreg"-style registry text: the quoted values of the keys
// "Serial Number" and "Model". Kept apart from any source so recorded texts can feed it.
#pragma once

#include <cstddef>

#include "TZeltaRotPlatform.h"

class TZeltaMemory;

// Clears the record, then takes DiskSerialNumber and DiskProductId from the text (values exactly
// as quoted, blanks kept, cut to 99 characters). False when either key or the record is missing.
bool TZeltaDiskInfo_ParseRegistryText(const TZeltaMemory* text, TZeltaDiskInfo* diskInfo);

// Copies at most 99 characters of the value into a 100-character field, NUL-terminated.
void TZeltaDiskInfo_CopyField(char (&field)[100], const char* value, size_t length);
