#include "TMVGlobals.h"

ROvuraVovozav* mvClient = nullptr;
