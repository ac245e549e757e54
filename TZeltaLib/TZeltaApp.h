// Common start-up and shut-down of every deliverable.
//
// Application build: main() -> TZELTA_MAIN -> TZeltaAPP_Start(1), TZeltaAPP_Main, result file,
// TZeltaAPP_Destroy. Library build: the module initialiser calls
// TZeltaRotPadroes::DLL_EntryMain(attach), an exit handler calls it with detach.
#pragma once

#include <cstdint>

// Provided by each deliverable: its module name ("Tokora_Desktop", "Tokora_PKCS11", ...).
extern const char* const TZeltaAPP_ModuleNameBuild;

// Provided by each application: its own body; the value is the program's result.
int TZeltaAPP_Main();

int TZELTA_MAIN(int argc, char** argv);
int TZeltaAPP_ConfigVarBuild(uint8_t showExceptionWindow);
bool TZeltaAPP_Start(uint8_t showExceptionWindow);
void TZeltaAPP_Destroy();
uint32_t FirmVersionBuild_Generate(const char* code, int line);

// The environment variable naming the result file a started program writes at its end.
#define QV_ENABLE_STDOUT_NAME "QV_ENABLE_STDOUT"
