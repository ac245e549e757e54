// The update window lives in Tokora_AUX: the desktop application starts it with the action
// "UPDATER" and leaves it to run.
#pragma once

// True when Tokora_AUX was started; a failure is logged (the notice page stays either way).
bool TokoraDesktop_StartUpdater();
