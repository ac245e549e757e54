// The product's process-wide objects and its common start and stop. The globals are null until
// the product start creates them and null again after its stop.
#pragma once

#include <cstdint>

class ROvuraVovozav;
class TMVProvider;
class TZeltaIPC;

// Marks that the product resources are set up; carries no data.
struct TMVResource {
  uint8_t Reserved;
};

extern TMVResource* mvResource;
// The client root: connection, identity, certificate lists, devices, job thread.
extern ROvuraVovozav* mvClient;
// The provider of the PKCS#11 module and the token extension.
extern TMVProvider* mvProvider;
// No inter-process server is created on this platform; freed at the stop when present.
extern TZeltaIPC* ipcServer;

// The common product start (every deliverable, the PKCS#11 module's own start included): fills
// the product names into the configuration and creates the globals that do not exist yet.
// Starts no thread and makes no network request.
void TMVProduct_Start();
// The common product stop: frees the globals in reverse order of creation.
void TMVProduct_Destroy();
// The configuration texts the start fills: APP_NOME_MODULO, APP_NOME_SHOW, MV_PIV_NAME and
// MV_CSP_NAME, each set afresh. False without a product configuration.
bool TMVProduct_SetNames();

// Single-instance hook: no check is made and no message sent to another instance. "OPEN_TOINSTALL"
// starts the update window (Tokora_AUX "UPDATER") without waiting for it: 1 when it started, 0
// when it could not. Any other message: 1.
uint8_t mvAppGlobal_CheckInstance(uint32_t SetProcessIPC, const char* MsgSend);
// The configured "VersionInstall" in one process-wide buffer, rewritten by every call.
const char* mvAppGlobal_GetVersionInfo();
// The second and third "."-separated fields of "VersionInstall" (an absent field is 0), read at
// the first call with both pointers and cached for the process; nothing happens with a null one.
void mvAppGlobal_GetVersionInfoInt(int32_t* RetMajorOut, int32_t* RetMinorOut);
// The pair that mvAppGlobal_GetVersionInfoInt takes from a version text.
void mvAppGlobal_ParseVersionInt(const char* version, int32_t* RetMajorOut, int32_t* RetMinorOut);
