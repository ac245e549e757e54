// The build stamp's checksum: the cryptography module's one-shot CRC-32 (byte-swapped result).
#include "CZeltaCRC.h"
#include "TZeltaAppSteps.h"

uint32_t TZeltaAPP_CRC32(const void* data, size_t length) {
  if (length > static_cast<size_t>(INT32_MAX)) return 0;
  return CRC32_Compute(data, static_cast<int32_t>(length));
}
