// Start and stop of the toolkit root (DefaultZeltaGUI). Every program hands both to the common
// start-up in its program table; the root opens no display.
#pragma once

void TZeltaGUI_Start();
void TZeltaGUI_Stop();
