// The cryptography module's log lines. The module writes nothing itself: it hands each line to
// the hook its user installed (the foundation forwards them to the debug log); without a hook
// the lines are dropped.
#pragma once

#include <cstdarg>
#include <cstdint>

// level: the debug log's level word; format and arguments as for vprintf.
typedef void (*CZeltaLogHook)(uint32_t level, const char* sourceFile, const char* funcName, int line,
                              const char* format, va_list arguments);

// Installs the hook (null removes it); the previous one is returned.
CZeltaLogHook CZeltaLog_SetHook(CZeltaLogHook hook);

void CZeltaLog_Write(uint32_t level, const char* sourceFile, const char* funcName, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
