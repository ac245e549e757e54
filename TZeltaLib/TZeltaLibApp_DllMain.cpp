// Library-build initialiser and finalizer, linked into the PKCS#11 module and the token extension.
// QVRP is constructed first (init_priority 101) and registers its destructor; the attach runs
// after it and registers DLL_Finalizer afterwards, so the detach runs before QVRP is destroyed,
// at process exit or when a host dlclose()s the module.
#include <cstdlib>

#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

static void DLL_Finalizer() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s HasDLLAttach=[%d]>\n", __func__, 0);
  TZeltaRotPadroes::DLL_EntryMain(nullptr, 0, nullptr);
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
  TZeltaRotPadroes::ReleaseScratchBuffers();
}

__attribute__((constructor(60000))) static void DLL_Initializer() {
  ZLOG(ZLVL_TRACE_SMALL, "<%s HasDLLAttach=[%d]>\n", __func__, 0);
  TZeltaRotPadroes::DLL_EntryMain(nullptr, 1, nullptr);
  ZLOG(ZLVL_TRACE_SMALL, "</%s>\n", __func__);
}

// The second initialiser: atexit() inside a shared object is bound to that object, so the
// finalizer also runs when the module is unloaded.
__attribute__((constructor(60001))) static void DLL_RegisterFinalizer() { atexit(DLL_Finalizer); }
