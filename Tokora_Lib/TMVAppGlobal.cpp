// Small process-wide services of the product: the single-instance hook (which also sends the user
// to a newer version) and the installed version.
#include "TMVGlobals.h"

#include <cstdio>
#include <cstring>

#include "TZeltaAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTypes.h"

namespace {

// The message that asks for the installation of a newer version, and who shows it.
const char kMsgOpenToInstall[] = "OPEN_TOINSTALL";
const char kAuxName[] = "Tokora_AUX";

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
  if (MsgSend == nullptr || strcmp(MsgSend, kMsgOpenToInstall) != 0) return 1;
  // There is no running instance to pass the message to: the update window is started directly,
  // and not awaited (a signing host must not wait for the user, nor hold its lock meanwhile).
  TZeltaMemory program;
  if (!QVRP.GetPathBundle(kAuxName, &program)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o caminho do %s\n", kAuxName);
    return 0;
  }
  const char* parameters[] = {"ParamAction=UPDATER", nullptr};
  const int code = QVRP.StartApplication(program.Text(), parameters, true);
  if (code != QVERR_SUCCESS) {
    ZLOG(ZLVL_ERROR, "Falha ao iniciar o %s, ParamAction=[UPDATER] result=[%d]\n", kAuxName, code);
    return 0;
  }
  ZLOG(ZLVL_INFO, "Iniciado o %s, ParamAction=[UPDATER]\n", kAuxName);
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
