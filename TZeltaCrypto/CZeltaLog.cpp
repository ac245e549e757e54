// The hook that receives the module's log lines.
#include "CZeltaLog.h"

#include <atomic>

namespace {
// Atomic, so a hook can be swapped on one thread while another thread writes.
std::atomic<CZeltaLogHook> installedHook{nullptr};
}  // namespace

CZeltaLogHook CZeltaLog_SetHook(CZeltaLogHook hook) { return installedHook.exchange(hook); }

void CZeltaLog_Write(uint32_t level, const char* sourceFile, const char* funcName, int line, const char* format, ...) {
  // Loaded once, so the null check and the call use the same hook even if it is replaced
  // meanwhile.
  CZeltaLogHook hook = installedHook.load();
  if (hook == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  hook(level, sourceFile, funcName, line, format, arguments);
  va_end(arguments);
}
