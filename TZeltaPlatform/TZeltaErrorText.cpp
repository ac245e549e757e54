// The platform's last error: SetLastError and the "0x%08X: text" form of GetLastErrorMessage.
#include <errno.h>

#include <cstdio>
#include <cstring>

#include "TZeltaRotPlatform.h"

namespace {

// One process-wide text, overwritten by the next call.
char errorText[1100];

// The system's text for the code with its last two characters dropped (only when it is longer
// than two characters, so a short text is never cut to nothing).
const char* FormatErrorText(int code) {
  char systemText[1000] = {0};
  // GNU strerror_r: the result may be a static text instead of the buffer given.
  const char* message = strerror_r(code, systemText, sizeof(systemText) - 1);
  size_t length = message ? strnlen(message, 999) : 0;
  if (length == 0) {
    snprintf(errorText, sizeof(errorText), "0x%08X", static_cast<unsigned>(code));
    return errorText;
  }
  if (length > 2) length -= 2;
  snprintf(errorText, sizeof(errorText), "0x%08X: %.*s", static_cast<unsigned>(code), static_cast<int>(length),
           message);
  return errorText;
}

}  // namespace

void TZeltaRotPlatform::SetLastError(int code) { errno = code; }

const char* TZeltaRotPlatform::GetLastErrorMessage() { return FormatErrorText(errno); }

const char* TZeltaRotPlatform::GetLastErrorMessage(int code) { return FormatErrorText(code); }
