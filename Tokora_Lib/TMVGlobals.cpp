/*
 * Definitions of the four process-wide pointers, all null at load.
 */
#include "TMVGlobals.h"

TMVResource* mvResource = nullptr;
ROvuraVovozav* mvClient = nullptr;
TMVProvider* mvProvider = nullptr;
TZeltaIPC* ipcServer = nullptr;
