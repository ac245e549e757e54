// A library on the library-build start: counts product starts and stops, and writes each stop
// to the file named by STARTUP_TEST_STOP_FILE so a host can see it after dlclose().
#include <cstdio>
#include <cstdlib>

#include "TModAppConfig.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaGUI_Start.h"
#include "TZeltaRotPadroes.h"

namespace {
int productStarts = 0;
int productStops = 0;

void ProductStart(void*) { ++productStarts; }

void ProductStop() {
  ++productStops;
  if (const char* name = getenv("STARTUP_TEST_STOP_FILE")) {
    if (FILE* file = fopen(name, "a")) {
      fprintf(file, "stop %s\n", QVRP.myAPP_ModuleName);
      fclose(file);
    }
  }
}

const TZeltaAppProgram kStartupLibrary = {"StartupTestLib", nullptr,      TModAppConfig_New, TZeltaGUI_Start,
                                          TZeltaGUI_Stop,   ProductStart, ProductStop};
}  // namespace

TZELTA_APP_PROGRAM(kStartupLibrary)

extern "C" __attribute__((visibility("default"))) int StartupLib_ProductStarts() { return productStarts; }
extern "C" __attribute__((visibility("default"))) int StartupLib_ProductStops() { return productStops; }
extern "C" __attribute__((visibility("default"))) int StartupLib_Entry(unsigned reason) {
  return TZeltaRotPadroes::DLL_EntryMain(nullptr, reason, nullptr);
}
extern "C" __attribute__((visibility("default"))) const char* StartupLib_ModulePath() { return QVRP.myAPP_ModulePath; }
extern "C" __attribute__((visibility("default"))) const char* StartupLib_BuildExt() { return QVRP.myAPP_BuildBinaryExt; }
