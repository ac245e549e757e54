// The cryptography module's log lines reach the debug log through a hook (CZeltaLog.h), so that
// the module needs nothing of the foundation.
#pragma once

// Installs the hook; QVRP's construction does it, before any other code of the program runs.
void TZeltaCryptoLog_Connect();
