// Pointer buttons and motion to the toolkit's mouse events.
#include "TZeltaWindowMouse.h"

namespace {

enum : uint8_t { kRelease = 0, kPress = 1, kMove = 2, kDrag = 3, kWheel = 6 };

TZeltaWindowMouseAction Ignore() { return TZeltaWindowMouseAction{false, 0, 0.0f, 0.0f}; }

TZeltaWindowMouseAction Deliver(uint8_t event, float deltaX = 0.0f, float deltaY = 0.0f) {
  return TZeltaWindowMouseAction{true, event, deltaX, deltaY};
}

}  // namespace

TZeltaWindowMouseAction TZeltaWindowMouse_Translate(TZeltaWindowInput input, unsigned button, bool button1Held) {
  switch (input) {
    case wiMotion:
      return Deliver(button1Held ? kDrag : kMove);
    case wiButtonRelease:
      // Wheel "buttons" send a release after every step; only button 1 ends a press.
      return button == 1 ? Deliver(kRelease) : Ignore();
    case wiButtonPress:
      switch (button) {
        case 1:
          return Deliver(kPress);
        case 4:
          return Deliver(kWheel, 0.0f, -1.0f);
        case 5:
          return Deliver(kWheel, 0.0f, 1.0f);
        case 6:
          return Deliver(kWheel, -1.0f, 0.0f);
        case 7:
          return Deliver(kWheel, 1.0f, 0.0f);
        default:
          return Ignore();
      }
  }
  return Ignore();
}
