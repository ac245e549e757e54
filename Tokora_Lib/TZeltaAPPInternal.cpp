// Product start and stop of the applications and the token extension: the product's global
// objects are created here as the cloud-token client is built.
#include "TZeltaAppSteps.h"
#include "TZeltaExceptionCall.h"

void TZeltaAPPInternal_Start(void*) { ZTRACE(); }
void TZeltaAPPInternal_Destroy() { ZTRACE(); }
