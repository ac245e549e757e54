// Collects every log line written while a test runs: a memory sink on a fresh _QVDEBUG that
// accepts every channel, and the previous log put back afterwards.
#pragma once

#include <string>

#include "TZeltaDebug.h"
#include "TZeltaDebugConfig.h"
#include "TZeltaMemory.h"

class LogCapture {
 public:
  LogCapture() : previous(_QVDEBUG) {
    _QVDEBUG = new TZeltaDebug();
    _TLogSetting setting{};
    setting.TypeOut = LOG_OUT_MEMORY;
    setting.Level = 0x0FFFFFFF;
    setting.Memory = &memory;
    _QVDEBUG->Config_Add(setting);
  }
  ~LogCapture() {
    delete _QVDEBUG;
    _QVDEBUG = previous;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const { return std::string(memory.Text(), memory.Count()); }
  bool Has(const char* text) const { return Text().find(text) != std::string::npos; }

 private:
  TZeltaDebug* previous;
  TZeltaMemory memory;
};
