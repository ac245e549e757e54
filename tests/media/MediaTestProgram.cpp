// The media test program names itself as a framework application, so the start-up routines link.
#include "TZeltaApp.h"

const char* const TZeltaAPP_ModuleNameBuild = "tokora_media_tests";

int TZeltaAPP_Main() { return 0; }
