// The debug log: entry points every subsystem logs through, and the log object _QVDEBUG.
// With logging off (_QVDEBUG null) every call returns false at once without formatting.
#pragma once

#include <cstdint>
#include <cwchar>

#include "TZeltaDebugConfig.h"
#include "TZeltaDebugLevels.h"
#include "TZeltaExceptionCall.h"  // ZTRACE goes with the log at every call site
#include "TZeltaList.h"
#include "TZeltaMutex.h"
#include "TZeltaTypes.h"

class TZeltaDebug;
extern TZeltaDebug* _QVDEBUG;

// A log call never throws: a line that cannot be written (a failed allocation) is lost, false.
bool showDEBUG(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
               const char* format, ...) noexcept __attribute__((format(printf, 5, 6)));
bool showDUMP_HEX(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                  const char* description, const void* buffer, int64_t length) noexcept;
bool showDUMP_ASC(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                  const char* description, const void* buffer, int64_t length) noexcept;

// Call-site forms: the format must be a literal (checked by -Wformat-security).
#define ZLOG(level, ...) showDEBUG((level), __FILE__, __func__, __LINE__, __VA_ARGS__)
#define ZDUMP_HEX(level, desc, buf, len) showDUMP_HEX((level), __FILE__, __func__, __LINE__, (desc), (buf), (len))
#define ZDUMP_ASC(level, desc, buf, len) showDUMP_ASC((level), __FILE__, __func__, __LINE__, (desc), (buf), (len))

// The log object: an ordered list of owned sinks. Lock order: OuterMutex (one whole log call),
// then InnerMutex (the sink list), then a sink's own mutex.
class TZeltaDebug {
 public:
  TZeltaDebug();
  ~TZeltaDebug();
  TZeltaDebug(const TZeltaDebug&) = delete;
  TZeltaDebug& operator=(const TZeltaDebug&) = delete;

  TZeltaDebugConfig* Config_Add(const _TLogSetting& setting);
  bool Config_Remove(TZeltaDebugConfig* sink);
  bool Close();
  bool CheckLvl(_TLogLevel level);
  bool Write(_TLogLevel level, const char* sourceFile, const char* funcName, int line, const char* text,
             uint64_t length);

  bool showDUMP_HEX(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                    const char* description, const void* buffer, int64_t length);
  bool showDUMP_HEX(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                    const char* description, const wchar_t* buffer, int64_t count);
  bool showDUMP_ASC(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                    const char* description, const void* buffer, int64_t length);

  uint64_t Count() { return Configs.Count(); }
  TZeltaDebugConfig* GetConfig(uint64_t index) { return static_cast<TZeltaDebugConfig*>(Configs.GetItem(index)); }

  TZeltaMutex OuterMutex;
  TZeltaMutex InnerMutex;
  TZeltaList Configs;
};

// The values of the configuration that open the log (the "LOG_" and "EXC_" variables).
struct TZeltaDebugOpenSettings {
  uint32_t LOG_Enabled;
  const char* LOG_FilePath;  // log folder; empty or null: DefaultFolder
  uint32_t LOG_HeadInfo;
  uint32_t LOG_TypeOut;
  uint32_t LOG_Level;
  uint32_t LOG_Flush;
  uint32_t LOG_SerPort;
  uint32_t EXC_ReportEnabled;
  int64_t EXC_ReportMemSize;
  uint32_t EXC_ReportLevel;
  uint32_t EXC_ReportHeadInfo;
  const char* DefaultFolder;  // the module folder + "/Log"
};

// Opens (or re-opens) the log from the configuration values: creates _QVDEBUG, the log folder
// (0700) and the main sink "<folder>/Linux-X64_<module>.log", and the crash-log memory sink.
// Nothing happens with LOG_Enabled 0. True when the main sink is active.
bool TZeltaDebug_OpenFromSettings(const TZeltaDebugOpenSettings& settings);

// The descriptor of the open log file (-1 when none): the crash handler writes its block there.
int TZeltaDebug_CrashLogDescriptor();
