// ROvuraVovozav: the client root's life and its state reports.
#include "ROvuraVovozav.h"

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

ROvuraVovozav::ROvuraVovozav() : FuncParam(nullptr), funcUpdateState(nullptr), NewVersion(0) {
  ZTRACE();
  Conex.Owner = this;
  ZLOG(ZLVL_TRACE, "<%s>\n", "ROvuraVovozav");
}

ROvuraVovozav::~ROvuraVovozav() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "</%s>\n", "ROvuraVovozav");
}

void ROvuraVovozav::SetFuncUpdateState(void* SetFuncParam, TFuncUpdateState setFuncUpdateState) {
  FuncParam = SetFuncParam;
  funcUpdateState = setFuncUpdateState;
}

bool ROvuraVovozav::UpdateState(uint32_t state, uint32_t value1, uint32_t value2) {
  TFuncUpdateState callback = funcUpdateState;
  if (callback == nullptr) return true;
  ZLOG(ZLVL_TRACE, "Chamando a rotina 'funcUpdateState'=[%p], state=[%u] Param1=[%u] Param2=[%u]\n",
       reinterpret_cast<void*>(callback), state, value1, value2);
  return callback(FuncParam, state, value1, value2) != 0;
}
