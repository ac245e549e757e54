// One output (sink) of the debug log: its settings, its indentation depth and line counter,
// and the file, standard output or memory buffer it writes to.
#pragma once

#include <cstdint>
#include <cstdio>

#include "TZeltaDebugLevels.h"
#include "TZeltaMutex.h"

class TZeltaMemory;

// Output kinds (`TypeOut`).
enum : uint32_t {
  LOG_OUT_FILE = 1,
  LOG_OUT_SERIAL = 2,
  LOG_OUT_STDOUT = 3,
  LOG_OUT_MEMORY = 254,
};

// Header bits (`HeadInfo`); the fields are always written in the order counter, ids, time,
// kind, file, function, line.
enum : uint32_t {
  LOG_HEAD_KIND = 0x01,
  LOG_HEAD_IDS = 0x02,
  LOG_HEAD_TIME = 0x04,
  LOG_HEAD_FILE = 0x08,
  LOG_HEAD_LINE = 0x20,
  LOG_HEAD_FUNC = 0x40,
  LOG_HEAD_COUNTER = 0x80,
};

enum : uint32_t { LOG_FILE_PATH_MAX = 255 };
// Deepest indentation a line gets: deeper nesting than any call chain of the system has, so a
// line's length never depends on how many lines were logged before it.
enum : int32_t { LOG_MAX_DEPTH = 48 };

struct _TLogSetting {
  uint32_t TypeOut;
  uint32_t HeadInfo;
  uint64_t Level;  // channel mask (only the low 32 bits are used); 0 keeps the sink closed
  uint8_t Flush;
  char FilePath[LOG_FILE_PATH_MAX + 1];
  uint32_t SerPort;
  TZeltaMemory* Memory;  // owned elsewhere
};

// The two levels that go to the system log instead of the outputs.
inline bool TZeltaDebug_IsSyslogLevel(_TLogLevel level) {
  return level == ZLVL_SYSLOG_START || level == ZLVL_SYSLOG;
}
inline bool TZeltaDebug_IsTraceLevel(_TLogLevel level) { return (level & 0x80000000u) != 0; }
inline bool TZeltaDebug_ChannelsMatch(uint64_t mask, _TLogLevel level) {
  return (static_cast<uint32_t>(mask) & level & 0x0FFFFFFFu) != 0;
}

// The log file: created 0600 (it may hold sensitive details), appended to, no text translation.
class TZeltaDebugLogFile {
 public:
  TZeltaDebugLogFile() : Stream(nullptr) {}
  ~TZeltaDebugLogFile() { Close(); }
  TZeltaDebugLogFile(const TZeltaDebugLogFile&) = delete;
  TZeltaDebugLogFile& operator=(const TZeltaDebugLogFile&) = delete;

  bool Open(const char* path);
  bool Write(const void* data, uint64_t length);
  bool Flush();
  void Close();
  bool IsOpen() const { return Stream != nullptr; }
  int Descriptor() const { return Stream ? fileno(Stream) : -1; }

 private:
  FILE* Stream;
};

class TZeltaDebugConfig {
 public:
  TZeltaDebugConfig();
  ~TZeltaDebugConfig();
  TZeltaDebugConfig(const TZeltaDebugConfig&) = delete;
  TZeltaDebugConfig& operator=(const TZeltaDebugConfig&) = delete;

  bool Configure(const _TLogSetting& setting);
  // One line: header, indentation and text (or the system log for the two system-log levels).
  bool Write(_TLogLevel level, const char* sourceFile, const char* funcName, int line, const char* text,
             uint64_t length);
  // One raw piece.
  bool Write(const void* data, uint64_t length);
  bool CheckLvl(_TLogLevel level) const;
  void Close();

  uint8_t Active;
  int32_t Depth;
  uint32_t Counter;
  TZeltaMutex Mutex;
  _TLogSetting Setting;
  TZeltaDebugLogFile File;
  TZeltaMemory* Memory;

 private:
  bool WriteHeader(_TLogLevel level, const char* sourceFile, const char* funcName, int line);
  bool Fail();
};
