// What a program hands the common start-up (TZeltaApp.h): its module name and the start and stop
// steps that live in the libraries above the foundation. The foundation calls none of them by
// name: each program registers one table before the start runs, and TZeltaAPP_Start /
// TZeltaAPP_Destroy call the steps at their places. A step left null is skipped.
#pragma once

class TZeltaAppConfig;

struct TZeltaAppProgram {
  const char* ModuleName;           // "Tokora_Desktop", "Tokora_PKCS11", ...
  int (*Main)();                    // the application's body (application build); its value is the result
  TZeltaAppConfig* (*NewConfig)();  // the product's configuration, kept in QVCONFIG
  void (*ToolkitStart)();           // the interface toolkit root
  void (*ToolkitStop)();
  void (*ProductStart)(void* unused);  // the product's global objects (called with null)
  void (*ProductStop)();
};

// The registered table; before any registration, one without a name or steps.
const TZeltaAppProgram& TZeltaAPP_Program();
// Keeps the pointer: the table must live as long as the process (a constant of the program).
void TZeltaAPP_SetProgram(const TZeltaAppProgram* program);

// TZELTA_APP_PROGRAM(table) in one unit of the program registers its table while the program or
// module image is being initialised: after QVRP (priority 101) and the resource tables (102),
// before the library build's initialiser (60000) and every initialiser of default priority.
#define TZELTA_APP_PROGRAM(table) \
  __attribute__((constructor(103))) static void TZeltaAPP_RegisterProgram() { TZeltaAPP_SetProgram(&(table)); }
