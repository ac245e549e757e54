// A program on the common start-up. Its main returns the number in STARTUP_TEST_RESULT; with
// STARTUP_TEST_DETACH set it first calls the library-build stop, which must do nothing here;
// with STARTUP_TEST_CRASH set it crashes inside a traced function.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

const char* const TZeltaAPP_ModuleNameBuild = "StartupTestApp";

static void NoteInStopFile(const char* what) {
  if (const char* name = getenv("STARTUP_TEST_STOP_FILE")) {
    if (FILE* file = fopen(name, "a")) {
      fprintf(file, "%s %s\n", what, QVRP.myAPP_ModuleName);
      fclose(file);
    }
  }
}

void TZeltaAPPInternal_Start(void*) { NoteInStopFile("start"); }
void TZeltaAPPInternal_Destroy() { NoteInStopFile("stop"); }

static void CrashInsideTracedFunction() {
  ZTRACE();
  raise(SIGSEGV);
}

int TZeltaAPP_Main() {
  if (getenv("STARTUP_TEST_CRASH")) CrashInsideTracedFunction();
  if (getenv("STARTUP_TEST_DETACH")) TZeltaRotPadroes::DLL_EntryMain(nullptr, 0, nullptr);
  const char* wanted = getenv("STARTUP_TEST_RESULT");
  return wanted ? atoi(wanted) : 0;
}
