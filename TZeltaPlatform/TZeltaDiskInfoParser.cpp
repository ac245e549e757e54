// Parser of the "Serial Number"/"Model" registry text.
#include "TZeltaDiskInfoParser.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"

void TZeltaDiskInfo_CopyField(char (&field)[100], const char* value, size_t length) {
  // Longer values are cut: a 150-byte serial keeps its first 99 bytes, and index 99 takes the
  // terminator.
  if (length > sizeof(field) - 1) length = sizeof(field) - 1;
  if (value && length > 0) memcpy(field, value, length);
  // A null value leaves an empty field even when length is nonzero.
  field[value ? length : 0] = '\0';
}

bool TZeltaDiskInfo_ParseRegistryText(const TZeltaMemory* text, TZeltaDiskInfo* diskInfo) {
  if (!diskInfo || !text) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DiskInfo=[%p]\n", static_cast<void*>(diskInfo));
    return false;
  }
  // Cleared first, so a failure on Model still leaves the serial number set and DiskProductId
  // empty.
  memset(diskInfo, 0, sizeof(*diskInfo));
  // GetInDataBetween is not const; search a copy so the caller's text stays as it was.
  TZeltaMemory source;
  source.LoadFromMemory(text->FileData, text->Count());
  TZeltaMemory value;
  // The serial key is sought with its trailing " = ", the Model key by its quoted name alone.
  if (!source.GetInDataBetween("\"Serial Number\" = ", "\"", "\"", &value)) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar o 'Serial Number'\n");
    return false;
  }
  TZeltaDiskInfo_CopyField(diskInfo->DiskSerialNumber, value.Text(), value.Count());
  if (!source.GetInDataBetween("\"Model\"", "\"", "\"", &value)) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar o 'Model'\n");
    return false;
  }
  TZeltaDiskInfo_CopyField(diskInfo->DiskProductId, value.Text(), value.Count());
  return true;
}
