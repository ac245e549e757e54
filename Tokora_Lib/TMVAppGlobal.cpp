// Small process-wide services of the product: the single-instance hook and the installed version.
#include "TMVGlobals.h"

#include <cstdio>

#include "TZeltaAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// The installed version, "" without a configuration.
const char* VersionInstall() {
  const char* version = QVCONFIG ? QVCONFIG->GetChar("VersionInstall") : nullptr;
  return version ? version : "";
}

// Field n (from 1) of the version text as a number; an absent field counts as 0.
int32_t VersionField(const char* version, uint32_t n) {
  TZeltaRotPadroes& rp = QVRP;
  uint32_t length = 0;
  const char* field = rp.ValorEntreRef(version, '.', n, "0", nullptr, &length);
  return field == nullptr ? 0 : length == 0 ? rp.ToInt(field) : rp.ToInt(field, length);
}

}  // namespace

void mvAppGlobal_ParseVersionInt(const char* version, int32_t* RetMajorOut, int32_t* RetMinorOut) {
  if (RetMajorOut) *RetMajorOut = VersionField(version, 2);
  if (RetMinorOut) *RetMinorOut = VersionField(version, 3);
}

uint8_t mvAppGlobal_CheckInstance(uint32_t SetProcessIPC, const char* MsgSend) {
  ZTRACE();
  ZLOG(ZLVL_INFO, "SetProcessIPC=[%d] MsgSend=[%s]\n", static_cast<int>(SetProcessIPC), MsgSend ? MsgSend : "");
  return 1;
}

const char* mvAppGlobal_GetVersionInfo() {
  ZTRACE();
  // Static storage, not the heap: the PKCS#11 module can be unloaded, and a kept heap block would
  // be lost with it every time.
  static char buffer[256];
  snprintf(buffer, sizeof(buffer), "%s", VersionInstall());
  return buffer;
}

void mvAppGlobal_GetVersionInfoInt(int32_t* RetMajorOut, int32_t* RetMinorOut) {
  ZTRACE();
  static uint8_t HasVersion = 0;
  static int32_t RetMajor = 0;
  static int32_t RetMinor = 0;
  if (!RetMajorOut || !RetMinorOut) return;
  if (!HasVersion) {
    const char* version = VersionInstall();
    ZLOG(ZLVL_INFO, "VersionInstall=[%s]\n", version);
    mvAppGlobal_ParseVersionInt(version, &RetMajor, &RetMinor);
    HasVersion = 1;
  }
  *RetMajorOut = RetMajor;
  *RetMinorOut = RetMinor;
}
