// The product start and stop of the applications and the token extension: the step that every
// program's table hands the common start-up after the toolkit's (the PKCS#11 module has its own,
// which run the same common steps and add its module instance).
#pragma once

// Fills the product names into the configuration and creates the product's global objects; the
// pointer is not used (the common start passes null).
void TZeltaAPPInternal_Start(void* unused);
// Frees them in reverse order.
void TZeltaAPPInternal_Destroy();
