/*
 * Every TZeltaSerial operation on this platform logs an error and fails. The boolean members
 * return false through one macro, and FormatPortName returns null. The destructor calls Close, so
 * destroying any object also writes that error line.
 */
#include "TZeltaSerial.h"

#include "TZeltaDebug.h"

// The do/while(0) wrapper makes the macro a single statement. Its return ends the enclosing
// member, so it must be the last statement of a body that returns bool.
#define ZELTA_SERIAL_NOT_IMPLEMENTED()     \
  do {                                     \
    ZLOG(ZLVL_ERROR, "Implementar\n");     \
    return false;                          \
  } while (0)

TZeltaSerial::~TZeltaSerial() { Close(); }

bool TZeltaSerial::Open(uint32_t, uint32_t, const char*) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::Open(uint32_t, uint32_t, const char*, bool) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::Close() { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::IsOpened() { ZELTA_SERIAL_NOT_IMPLEMENTED(); }

// Callers get null instead of a port name and must check it before using the text.
const char* TZeltaSerial::FormatPortName(uint32_t) {
  ZLOG(ZLVL_ERROR, "Implementar\n");
  return nullptr;
}

bool TZeltaSerial::GetListPort(TZeltaMemory*, TZeltaList*) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::Write(const void*, uint32_t) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::Read(void*, uint32_t*) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::Read(void*, uint32_t*, int32_t, int32_t) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::ReadPacketScape(void*, uint32_t*, int32_t, int32_t) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::HasDataToRead() { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::SetDTR(bool) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::GetDTR(bool*) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
bool TZeltaSerial::Flush(bool, bool) { ZELTA_SERIAL_NOT_IMPLEMENTED(); }
