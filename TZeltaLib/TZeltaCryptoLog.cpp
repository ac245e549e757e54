// Forwards the cryptography module's log lines to the debug log, as ZLOG would write them.
#include "TZeltaCryptoLog.h"

#include <cstdlib>

#include "CZeltaLog.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace {

__attribute__((format(printf, 5, 0))) void ForwardLine(uint32_t level, const char* sourceFile,
                                                      const char* funcName, int line, const char* format,
                                                      va_list arguments) {
  // Formatting costs nothing while the log is off.
  if (_QVDEBUG == nullptr || format == nullptr) return;
  char* text = QVRP.FormatStr(format, arguments);
  if (text == nullptr) return;
  showDEBUG(level, sourceFile, funcName, line, "%s", text);
  free(text);
}

}  // namespace

void TZeltaCryptoLog_Connect() { CZeltaLog_SetHook(&ForwardLine); }
