// Entry of the application build: main() runs the program's body inside TZELTA_MAIN, which
// starts and stops the process and hands the result to a starter through the result file.
#include <cstdio>

#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

int TZELTA_MAIN(int argc, char** argv) {
  TZeltaRotPadroes& rp = QVRP;
  for (int i = 0; i < argc; ++i) rp.ParamArgv.Add(argv[i], -1);
  TZeltaAPP_Start(1);

  TZeltaMemory resultFile;
  bool withResultFile = rp.GetParamEnv(QV_ENABLE_STDOUT_NAME, &resultFile, false);
  if (withResultFile)
    ZLOG(ZLVL_INFO, "Habilitado QV_ENABLE_STDOUT, FileNameParamStdout=[%s]\n", resultFile.Text());

  int (*body)() = TZeltaAPP_Program().Main;
  int result = body ? body() : 0;
  ZLOG(ZLVL_INFO, "Exiting of TZeltaAPP_Main, result=[%d] QV_ENABLE_STDOUT=[%d]\n", result, withResultFile);

  if (withResultFile) {
    ZLOG(ZLVL_INFO, "Exiting of TZeltaAPP_Main With FileNameParamStdout=[%s], result=[%d]\n", resultFile.Text(), result);
    if (!TZeltaAPP_SaveResultFile(resultFile.Text(), result))
      ZLOG(ZLVL_ERROR, "Falha na jsonOutput.SaveToFile, FileNameParamStdout=[%s]\n", resultFile.Text());
  } else {
    ZLOG(ZLVL_INFO, "Exiting of TZeltaAPP_Main Without ParamStdoutResultCode, result=[%d]\n", result);
  }

  TZeltaAPP_Destroy();
  return result;
}

int main(int argc, char** argv) {
  int result = TZELTA_MAIN(argc, argv);
  char line[64];
  snprintf(line, sizeof(line), "TZELTA_MAIN result=[%d]", result);
  QVRP.Syslog(0x20000004, line);
  return result;
}
