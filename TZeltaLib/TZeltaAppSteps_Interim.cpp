// Start-up steps whose subsystems are not built yet: the result file is written as its fixed
// text, and the build stamp uses a plain bitwise CRC-32.
#include <cstdio>

#include "TZeltaAppSteps.h"
#include "TZeltaRotPadroes.h"

bool TZeltaAPP_SaveResultFile(const char* fileName, int result) {
  char text[64];
  int length = snprintf(text, sizeof(text), "[{\"ResultCode\":%d}]", result);
  return length > 0 && QVRP.SaveFileToMemory(fileName, text, static_cast<uint64_t>(length));
}

uint32_t TZeltaAPP_CRC32(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
