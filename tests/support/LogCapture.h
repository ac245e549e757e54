// Collects every log line written while a test runs: a memory sink on a fresh _QVDEBUG that
// accepts every channel, and the previous log put back afterwards.
#pragma once

#include <string>

#include "TZeltaDebug.h"
#include "TZeltaDebugConfig.h"
#include "TZeltaMemory.h"

class LogCapture {
 public:
  LogCapture() : previous(_QVDEBUG), own(new TZeltaDebug()) {
    _QVDEBUG = own;
    _TLogSetting setting{};
    setting.TypeOut = LOG_OUT_MEMORY;
    setting.Level = 0x0FFFFFFF;
    setting.Memory = &memory;
    own->Config_Add(setting);
  }
  ~LogCapture() {
    delete _QVDEBUG;
    _QVDEBUG = previous;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Threads the test started may still be logging: the text is read under the lock that every
  // write to the sinks holds.
  std::string Text() const {
    TZeltaMutexGuard writes(own->InnerMutex);
    return std::string(memory.Text(), memory.Count());
  }
  bool Has(const char* text) const { return Text().find(text) != std::string::npos; }

 private:
  TZeltaDebug* previous;
  TZeltaDebug* own;
  TZeltaMemory memory;
};
