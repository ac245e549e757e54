// The list of a form's visible objects written beside each frame when frames are kept
// (TOKORA_SCREENSHOT_DIR): tab-separated lines
//   window <screen left> <screen top> <width> <height>     the window as the X server has it (a
//                                                          window manager may have made it
//                                                          smaller or larger than the form)
//   form   <name> <Left> <Top>                              the form's own position fields
//   object <name> <left> <top> <width> <height> <text>      in window coordinates, paint order
// with names and texts escaped (TZeltaScreenshot_Escape), so tests find objects by name.
#pragma once

#include <string>

#include "TZeltaWindowDisplay.h"

class TZeltaGUIFormPlatform;

// window: the window's place and size on the screen.
std::string TZeltaGUIForm_ObjectsList(TZeltaGUIFormPlatform* form, const TZeltaWindowRect& window);
