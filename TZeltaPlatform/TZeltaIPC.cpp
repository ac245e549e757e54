/*
 * Gives TZeltaIPC and TZeltaIPClient bodies that only log an error naming the call. Each operation
 * then reports failure with false or null. No server thread is started, no client connects, and
 * the callback, name, buffers and timeout are ignored.
 */
#include "TZeltaIPC.h"

#include "TZeltaDebug.h"

TZeltaIPC::TZeltaIPC(const char*) { ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", "TZeltaIPC"); }

bool TZeltaIPC::CreateServer(TZeltaIPCProcessMessage) {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaIPC::Connect() {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaIPC::ProcessMessage(const void*, uint32_t, void*, uint32_t*, uint32_t) {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaIPC::Disconnect() {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

void* TZeltaIPC::ServerProcess(void*) {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return nullptr;
}

void* TZeltaIPClient::ClientProcess(void*) {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return nullptr;
}
