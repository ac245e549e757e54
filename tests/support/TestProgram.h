// A test or benchmark program hands the common start-up the product's steps, as the deliverables
// do, under a name of its own: TOKORA_TEST_PROGRAM("name") in one of its units. Its body does
// nothing (the tests run from GoogleTest's main).
#pragma once

#include "TModAppConfig.h"
#include "TZeltaAPPInternal.h"
#include "TZeltaAppProgram.h"
#include "TZeltaGUI_Start.h"

namespace testprogram {
inline int NoBody() { return 0; }
}  // namespace testprogram

#define TOKORA_TEST_PROGRAM(name)                                                                              \
  static const TZeltaAppProgram kTestProgram = {(name),          testprogram::NoBody,     TModAppConfig_New,     \
                                                TZeltaGUI_Start, TZeltaGUI_Stop,          TZeltaAPPInternal_Start, \
                                                TZeltaAPPInternal_Destroy};                                    \
  TZELTA_APP_PROGRAM(kTestProgram)
