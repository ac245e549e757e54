// A program on the common start-up. Its main returns the number in STARTUP_TEST_RESULT; with
// STARTUP_TEST_DETACH set it first calls the library-build stop, which must do nothing here;
// with STARTUP_TEST_CRASH set it crashes inside a traced function. With STARTUP_TEST_STEPS_FILE
// set, each step of its program table writes its name there, so the order of the steps shows.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "TModAppConfig.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUI_Start.h"
#include "TZeltaRotPadroes.h"

static void NoteInFile(const char* variable, const char* what) {
  if (const char* name = getenv(variable)) {
    if (FILE* file = fopen(name, "a")) {
      fprintf(file, "%s %s\n", what, QVRP.myAPP_ModuleName);
      fclose(file);
    }
  }
}

static void NoteStep(const char* step) { NoteInFile("STARTUP_TEST_STEPS_FILE", step); }

static TZeltaAppConfig* NewConfig() {
  NoteStep("config");
  return TModAppConfig_New();
}

static void ToolkitStart() {
  NoteStep("toolkit-start");
  TZeltaGUI_Start();
}

static void ToolkitStop() {
  NoteStep("toolkit-stop");
  TZeltaGUI_Stop();
}

static void ProductStart(void*) {
  NoteStep("product-start");
  NoteInFile("STARTUP_TEST_STOP_FILE", "start");
}

static void ProductStop() {
  NoteStep("product-stop");
  NoteInFile("STARTUP_TEST_STOP_FILE", "stop");
}

static void CrashInsideTracedFunction() {
  ZTRACE();
  raise(SIGSEGV);
}

static int Main() {
  NoteStep("main");
  if (getenv("STARTUP_TEST_CRASH")) CrashInsideTracedFunction();
  if (getenv("STARTUP_TEST_DETACH")) TZeltaRotPadroes::DLL_EntryMain(nullptr, 0, nullptr);
  const char* wanted = getenv("STARTUP_TEST_RESULT");
  return wanted ? atoi(wanted) : 0;
}

static const TZeltaAppProgram kStartupProgram = {"StartupTestApp", Main,        NewConfig,  ToolkitStart,
                                                 ToolkitStop,      ProductStart, ProductStop};
TZELTA_APP_PROGRAM(kStartupProgram)
