// TZeltaSerial: the serial port of the debug log's serial output. There is no serial port on
// this platform: every operation logs "Implementar" and fails, so the log never opens one.
#pragma once

#include <cstdint>

#include "TZeltaMutex.h"

class TZeltaMemory;
class TZeltaList;

class TZeltaSerial {
 public:
  TZeltaSerial() = default;
  ~TZeltaSerial();
  TZeltaSerial(const TZeltaSerial&) = delete;
  TZeltaSerial& operator=(const TZeltaSerial&) = delete;

  bool Open(uint32_t port, uint32_t baud, const char* configuration);
  bool Open(uint32_t port, uint32_t baud, const char* configuration, bool flag);
  bool Close();
  bool IsOpened();
  const char* FormatPortName(uint32_t port);
  bool GetListPort(TZeltaMemory* buffer, TZeltaList* list);
  bool Write(const void* data, uint32_t length);
  bool Read(void* buffer, uint32_t* length);
  bool Read(void* buffer, uint32_t* length, int32_t firstLimit, int32_t secondLimit);
  bool ReadPacketScape(void* buffer, uint32_t* length, int32_t firstLimit, int32_t secondLimit);
  bool HasDataToRead();
  bool SetDTR(bool flag);
  bool GetDTR(bool* flag);
  bool Flush(bool input, bool output);

  TZeltaMutex Mutex;  // kept for the port an implementation would guard; never taken here
};
