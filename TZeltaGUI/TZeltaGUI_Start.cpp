// Toolkit root start and stop, run by the common start-up of every program. The root opens no
// display: the first form shown does that.
#include "TZeltaGUI_Start.h"
#include "TZeltaDebug.h"
#include "TZeltaGUI.h"

void TZeltaGUI_Start() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s DefaultZeltaGUI=[%p]>\n", __func__, static_cast<void*>(DefaultZeltaGUI));
  if (!DefaultZeltaGUI) DefaultZeltaGUI = new TZeltaGUI();
  ZLOG(ZLVL_TRACE_GUI, "</%s DefaultZeltaGUI=[%p]>\n", __func__, static_cast<void*>(DefaultZeltaGUI));
}

void TZeltaGUI_Stop() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s DefaultZeltaGUI=[%p]>\n", __func__, static_cast<void*>(DefaultZeltaGUI));
  if (DefaultZeltaGUI) {
    TZeltaGUI* root = DefaultZeltaGUI;
    delete root;
    DefaultZeltaGUI = nullptr;
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s DefaultZeltaGUI=[%p]>\n", __func__, static_cast<void*>(DefaultZeltaGUI));
}
