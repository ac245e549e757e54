// Common start-up and shut-down of every deliverable.
//
// Application build: main() -> TZELTA_MAIN -> TZeltaAPP_Start(1), the program's body, result file,
// TZeltaAPP_Destroy. Library build: the module initialiser calls
// TZeltaRotPadroes::DLL_EntryMain(attach), an exit handler calls it with detach. The program's
// name, body and the steps of the libraries above come from its table (TZeltaAppProgram.h).
#pragma once

#include <cstdint>

int TZELTA_MAIN(int argc, char** argv);
int TZeltaAPP_ConfigVarBuild(uint8_t showExceptionWindow);
bool TZeltaAPP_Start(uint8_t showExceptionWindow);
void TZeltaAPP_Destroy();
uint32_t FirmVersionBuild_Generate(const char* code, int line);

// The environment variable naming the result file a started program writes at its end.
#define QV_ENABLE_STDOUT_NAME "QV_ENABLE_STDOUT"
