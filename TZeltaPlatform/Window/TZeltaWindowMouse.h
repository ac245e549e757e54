// Pointer input of a form window turned into the toolkit's mouse events: button 1 press 1 and
// release 0; motion 3 while button 1 is held, else 2; buttons 4/5 a vertical and 6/7 a horizontal
// wheel step (event 6, up and left negative); every other button is ignored.
#pragma once

#include <cstdint>

enum TZeltaWindowInput : uint8_t { wiButtonPress, wiButtonRelease, wiMotion };

struct TZeltaWindowMouseAction {
  bool Deliver;
  uint8_t Event;
  float DeltaX;
  float DeltaY;
};

TZeltaWindowMouseAction TZeltaWindowMouse_Translate(TZeltaWindowInput input, unsigned button, bool button1Held);

// One pointer event as the window hands it to its form: X, Y inside the window, ScreenX, ScreenY
// from the screen's top left corner.
struct TZeltaWindowMouse {
  uint8_t Event;
  int32_t X;
  int32_t Y;
  int32_t ScreenX;
  int32_t ScreenY;
  float DeltaX;
  float DeltaY;
};
