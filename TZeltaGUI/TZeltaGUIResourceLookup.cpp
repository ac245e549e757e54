// Embedded files for the toolkit root (the application icon). The program's resource tables come
// with the embedded images and fonts; until a program carries them no file is found.
#include "TZeltaGUIPlatformBase.h"

const TZeltaResourceFile* TZeltaGUIPlatformBase_FindResource(const char* /*name*/, const char* /*indexText*/) {
  return nullptr;
}
