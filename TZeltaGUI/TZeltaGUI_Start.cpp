// Toolkit root start and stop. The root holds no window and opens no display at start, so both
// builds run it; the widget set arrives with its own sources.
#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"

void TZeltaGUI_Start() { ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__); }
void TZeltaGUI_Stop() { ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__); }
