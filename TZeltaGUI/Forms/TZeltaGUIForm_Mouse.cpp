// Mouse and keyboard dispatch of a form: the object under the pointer, entry and leave marks,
// press, release, move, drag and wheel.
#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"

namespace {

// Sets FormInExecuteEvents for the duration of a dispatch.
class DispatchFlag {
 public:
  // Writes true on construction and false on destruction, so FormInExecuteEvents is cleared on
  // every way out of a dispatch, early returns included; it writes false rather than the value
  // found on entry.
  explicit DispatchFlag(std::atomic<bool>& flag) : Flag(flag) { Flag = true; }
  ~DispatchFlag() { Flag = false; }
  DispatchFlag(const DispatchFlag&) = delete;
  DispatchFlag& operator=(const DispatchFlag&) = delete;

 private:
  std::atomic<bool>& Flag;
};

}  // namespace

// Press coordinates are overwritten only on a press, so release and drag handlers still see where
// the press began. Callers set LastEvent only after the handler returns, so during a handler
// LastEvent still names the previous event.
void TZeltaGUIForm::GenerateMouseParam(bool IsPress, TZeltaGUIMouseEvent Event, int X, int Y, int ScreenX,
                                       int ScreenY) {
  MouseParam.Event = Event;
  MouseParam.X = X;
  MouseParam.Y = Y;
  MouseParam.ScreenX = ScreenX;
  MouseParam.ScreenY = ScreenY;
  if (IsPress) {
    MouseParam.PressX = X;
    MouseParam.PressY = Y;
    MouseParam.PressScreenX = ScreenX;
    MouseParam.PressScreenY = ScreenY;
  }
}

void TZeltaGUIForm::GenerateMouseEvent(TZeltaGUIMouseEvent Event, int X, int Y, int ScreenX, int ScreenY,
                                       float DeltaX, float DeltaY) {
  if (!ListObject || !ParentForm) return;
  // The flag is raised before the FormInExecute test, so it is also set, briefly, for an event
  // that is then dropped.
  DispatchFlag dispatching(FormInExecuteEvents);
  // Nothing is dispatched while the form is not executing, and Event values above gmeWheel are
  // dropped.
  if (!FormInExecute.load() || Event > gmeWheel) return;
  switch (Event) {
    case gmeRelease:
      if (ObjectPressed) {
        GenerateMouseParam(false, gmeRelease, X, Y, ScreenX, ScreenY);
        if (ObjectPressed->OnMouseRelease) ObjectPressed->OnMouseRelease(ObjectPressed, &MouseParam);
        MouseParam.LastEvent = gmeRelease;
      }
      // Cleared on every release, even when no press was recorded, so the next drag has no target
      // until a new press.
      ObjectPressed = nullptr;
      break;
    case gmePress:
      // The search starts at the form itself and returns Root when no child contains the pointer,
      // so the form then becomes the pressed object. That object stays the target of drag and
      // release until the release, wherever the pointer goes.
      ObjectPressed = GetObjectFromMousePosition(this, X, Y, ScreenX, ScreenY, false, false);
      if (ObjectPressed) {
        GenerateMouseParam(true, gmePress, X, Y, ScreenX, ScreenY);
        if (ObjectPressed->OnMousePress) ObjectPressed->OnMousePress(ObjectPressed, &MouseParam);
        MouseParam.LastEvent = gmePress;
      }
      break;
    case gmeMove: {
      // Only a move updates the entry and leave marks, so entry and leave handlers run during this
      // search, before OnMouseMove of the object found.
      TZeltaGUIObjectVisual* object = GetObjectFromMousePosition(this, X, Y, ScreenX, ScreenY, true, false);
      if (object) {
        GenerateMouseParam(false, gmeMove, X, Y, ScreenX, ScreenY);
        if (object->OnMouseMove) object->OnMouseMove(object, &MouseParam);
        MouseParam.LastEvent = gmeMove;
        // The cursor is changed only when the object's cursor differs from the one shown now.
        if (DefaultZeltaGUI && object->Cursor != DefaultZeltaGUI->CursorShow) DefaultZeltaGUI->SetCursor(object, object->Cursor);
      }
      break;
    }
    case gmeDrag:
      if (ObjectPressed) {
        GenerateMouseParam(false, gmeDrag, X, Y, ScreenX, ScreenY);
        if (ObjectPressed->OnMouseMovePress) ObjectPressed->OnMouseMovePress(ObjectPressed, &MouseParam);
        MouseParam.LastEvent = gmeDrag;
      }
      break;
    case gmeWheel: {
      // A wheel search stops at the first object on the path that has a scroll handler; if the
      // object found has none, the wheel does nothing.
      TZeltaGUIObjectVisual* object = GetObjectFromMousePosition(this, X, Y, ScreenX, ScreenY, false, true);
      if (object && object->OnMouseOnScroll) object->OnMouseOnScroll(object, DeltaX, DeltaY);
      break;
    }
    default:
      break;
  }
}

TZeltaGUIObjectVisual* TZeltaGUIForm::GetObjectFromMousePosition(TZeltaGUIObjectVisual* Root, int X, int Y,
                                                                 int ScreenX, int ScreenY, bool MarkEntryLeave,
                                                                 bool WheelSearch) {
  if (!Root) return nullptr;
  uint64_t count = Root->ListObject->Count();
  // A leaf is its own result; Root->ListObject is used without a null test here.
  if (count == 0) return Root;
  TZeltaGUIObjectVisual* result = Root;
  // Every child is visited, from the last to the first: the result is the earliest child that
  // contains the pointer, and the entry and leave marks of the whole tree are brought up to date.
  for (uint64_t i = count; i-- > 0;) {
    TZeltaGUIObjectVisual* child = Root->ListObject->GetVisual(i);
    if (!child || !child->CheckObjectIsVisible()) continue;
    // Done in 64 bits so that Left plus Width cannot overflow. The edges are inclusive: Left 10
    // and Width 20 contain X from 10 through 30.
    int64_t right = static_cast<int64_t>(child->Left) + child->Width;
    int64_t bottom = static_cast<int64_t>(child->Top) + child->Height;
    // A disabled child counts as outside, so it loses its entry mark and is never a result.
    bool inside = child->Left <= X && X <= right && child->Top <= Y && Y <= bottom && child->Enabled;
    if (inside) {
      // A child that takes no mouse is passed over whole, with no entry mark and no descent into
      // its children. A wheel search still goes through it.
      if (!child->MouseEnabled && !WheelSearch) continue;
      // Only a child with an entry handler is ever marked, so a child without one never gets a
      // leave either.
      if (MarkEntryLeave && child->OnMouseMoveEntry && !child->MouseEntered) {
        child->MouseEntered = true;
        ZLOG(ZLVL_TRACE_GUI, "---> Marcou [%s] OnMouseMoveEntry=[%p]\n", child->DebugMarkName ? child->DebugMarkName : "",
             reinterpret_cast<void*>(child->OnMouseMoveEntry));
        GenerateMouseParam(false, gmeEntry, X, Y, ScreenX, ScreenY);
        child->OnMouseMoveEntry(child, &MouseParam);
        MouseParam.LastEvent = gmeEntry;
      }
      if (WheelSearch && child->OnMouseOnScroll)
        result = child;
      else
        result = GetObjectFromMousePosition(child, X, Y, ScreenX, ScreenY, MarkEntryLeave, WheelSearch);
    } else if (MarkEntryLeave) {
      if (child->MouseEntered) {
        child->MouseEntered = false;
        ZLOG(ZLVL_TRACE_GUI, "<--- Desmarcou [%s] TME_MouseMoveLeave=[%p]\n",
             child->DebugMarkName ? child->DebugMarkName : "", reinterpret_cast<void*>(child->OnMouseMoveLeave));
        GenerateMouseParam(false, gmeLeave, X, Y, ScreenX, ScreenY);
        if (child->OnMouseMoveLeave) child->OnMouseMoveLeave(child, &MouseParam);
        MouseParam.LastEvent = gmeLeave;
      }
      // The result is discarded; the call only clears the marks of the descendants of a child the
      // pointer has left. X and Y are passed unchanged at every depth.
      GetObjectFromMousePosition(child, X, Y, ScreenX, ScreenY, MarkEntryLeave, WheelSearch);
    }
  }
  return result;
}

bool TZeltaGUIForm::GenerateKeyboardEvent(bool IsEventKeyDown, TZeltaGUIKeyParam* KeyParam) {
  ZLOG(ZLVL_TRACE_GUI, "<%s IsEventKeyDown=[%d] KeyObjectPressParam=[%p]>\n", __func__, IsEventKeyDown ? 1 : 0,
       static_cast<void*>(KeyParam));
  // Unlike the mouse path, these early returns leave FormInExecuteEvents untouched.
  if (!KeyParam || !ParentForm || !FormInExecute.load()) return false;
  DispatchFlag dispatching(FormInExecuteEvents);
  TZeltaGUIOnKey handler = IsEventKeyDown ? OnKeyDown : OnKeyUp;
  if (handler) handler(this, KeyParam);
  // The form's own handler runs first, then the direct children from last to first, with no
  // descent. A handler consumes the key by setting KeyCode to 0, which stops the loop. The return
  // value reports whether the key was consumed.
  for (uint64_t i = ListObject->Count(); KeyParam->KeyCode != 0 && i-- > 0;) {
    TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
    if (!child || !child->CheckObjectIsVisible()) continue;
    TZeltaGUIOnKey childHandler = IsEventKeyDown ? child->OnKeyDown : child->OnKeyUp;
    if (childHandler) childHandler(child, KeyParam);
  }
  return KeyParam->KeyCode == 0;
}
