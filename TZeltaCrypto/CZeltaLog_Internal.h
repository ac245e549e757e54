// The log call of the module's own sources: ZLOG(level, format, ...), as in the rest of the code,
// routed through CZeltaLog_Write to the installed hook.
#pragma once

#include "CZeltaLog.h"

// The debug log's error level (kind 0x1, channel 0x8), the only one the module writes.
enum : uint32_t { ZLVL_ERROR = 0x10000008 };

#define ZLOG(level, ...) CZeltaLog_Write((level), __FILE__, __func__, __LINE__, __VA_ARGS__)
