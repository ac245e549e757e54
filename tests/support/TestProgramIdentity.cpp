// The unit-test program is an application of the framework like any other: it names itself and
// has a body, so the start-up routines link into it.
#include "TZeltaApp.h"

const char* const TZeltaAPP_ModuleNameBuild = "tokora_unit_tests";

int TZeltaAPP_Main() { return 0; }
