// The visual base: construction into a container, moving between parents, the update bracket,
// group boxes, scroll extents and the threads of descendants. Layout and painting are in
// TZeltaGUIObjectVisual_Layout.cpp and TZeltaGUIObjectVisual_Paint.cpp.
#include "TZeltaGUIObjectVisual.h"

#include <algorithm>
#include <thread>

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"

namespace {

// Applies an operation to every descendant of an object, depth first in list order.
template <typename Operation>
void ForEachDescendant(TZeltaGUIObject* object, Operation operation) {
  // Stops at a null object or one without a child list and skips null entries. Count is read again
  // on every turn, so the walk follows the list as it stands at each step.
  if (!object || !object->ListObject) return;
  for (uint64_t i = 0; i < object->ListObject->Count(); ++i) {
    TZeltaGUIObject* child = object->ListObject->GetItem(i);
    if (!child) continue;
    operation(child);
    ForEachDescendant(child, operation);
  }
}

}  // namespace

// The base is built with the given parent. When a parent is given, this object becomes its own
// ParentPlatform and Parent is then replaced by the chosen container, which can differ from the
// argument. Without a parent, ParentPlatform stays null and Parent is whatever the base set.
TZeltaGUIObjectVisual::TZeltaGUIObjectVisual(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObject(parent),
      OnClose(nullptr),
      OnClosed(nullptr),
      OnPaint(nullptr),
      OnResize(nullptr),
      OnKeyUp(nullptr),
      OnKeyDown(nullptr),
      OnMouseMove(nullptr),
      OnMouseMoveEntry(nullptr),
      OnMouseMoveLeave(nullptr),
      OnMouseMovePress(nullptr),
      OnMousePress(nullptr),
      OnMouseRelease(nullptr),
      OnMouseOnScroll(nullptr),
      MouseEntered(false),
      HasLastScissorBox(false),
      AutoPaint(true),
      BorderInset(0),
      FillActive(nullptr),
      ParentPlatform(nullptr),
      PreviousGroup(nullptr),
      ScroolTop(0),
      ScroolLeft(0),
      ScroolLimitFixed(false),
      InScrool(false),
      ScroolVertical(true),
      ScroolHorizontal(true),
      ScroolMove(false),
      MarginLeft(0),
      MarginRight(0),
      MarginTop(0),
      MarginBottom(0),
      LimitTop(0),
      LimitLeft(0),
      LimitBottom(0),
      LimitRight(0),
      InLayout(false),
      ParentLimitTop(0),
      ParentLimitLeft(0),
      ParentLimitBottom(0),
      ParentLimitRight(0),
      ParentScroolTop(0),
      ParentScroolLeft(0) {
  if (parent) {
    ParentPlatform = this;
    // The container: the given parent's, else the current group box's, else the form's.
    TZeltaGUIObjectVisual* container = parent->ParentPlatform;
    if (!container && DefaultZeltaGUI) {
      TZeltaGUIObjectVisual* group = DefaultZeltaGUI->GetCurrentGroup();
      if (group) container = group->ParentPlatform;
    }
    if (!container && ParentForm) container = ParentForm->ParentPlatform;
    // With no container found, the error is logged and Parent ends up null.
    if (!container) ZLOG(ZLVL_ERROR, "ParentForm=[%p] is null\n", static_cast<void*>(ParentForm));
    Parent = container;
  }
  TypeClass = GTC_ZeltaGUIObjectVisual;
  IsVisual = true;
  Align = gtlNone;
  DebugMarkName = GetTypeClassText(TypeClass);
}

// If this box is still the current group (BeginGroup without EndGroup), the group that was current
// before it is restored, so the current group never names a destroyed object.
TZeltaGUIObjectVisual::~TZeltaGUIObjectVisual() {
  if (DefaultZeltaGUI && DefaultZeltaGUI->GetCurrentGroup() == this) DefaultZeltaGUI->SetCurrentGroup(PreviousGroup);
}

// For the box, label and image platform classes, Parent becomes the new parent's ParentPlatform
// after the base move, which is null if the new parent has none. Passing the present parent
// returns at once.
void TZeltaGUIObjectVisual::ChangeParent(TZeltaGUIObjectVisual* NewParent) {
  if (NewParent == Parent) return;
  TZeltaGUIObject::ChangeParent(NewParent);
  if (NewParent && (TypeClassPlatform == GTC_ZeltaGUIBox || TypeClassPlatform == GTC_ZeltaGUILabel ||
                    TypeClassPlatform == GTC_ZeltaGUIImage))
    Parent = NewParent->ParentPlatform;
}

const char* TZeltaGUIObjectVisual::GetTextShown() const { return ""; }

// Brackets nest: each BeginUpdate locks MutexUpdate and raises UpdateCount, and only the outermost
// records the owning thread that EndUpdate checks.
void TZeltaGUIObjectVisual::BeginUpdate() {
  TZeltaGUIForm* form = ParentForm;
  if (!form) return;
  form->MutexUpdate.Lock();
  if (++form->UpdateCount == 1) form->UpdateOwner = std::this_thread::get_id();
}

void TZeltaGUIObjectVisual::EndUpdate() {
  TZeltaGUIForm* form = ParentForm;
  if (!form) return;
  // An EndUpdate with no bracket of this thread open holds no lock to give back: unlocking would
  // release (or fail on) a lock another thread may hold, and its count is not this thread's.
  if (form->UpdateOwner.load() != std::this_thread::get_id()) {
    ZLOG(ZLVL_ERROR, "EndUpdate sem BeginUpdate nesta thread, Form=[%s]\n", form->DebugMarkName ? form->DebugMarkName : "");
    return;
  }
  // Only the last EndUpdate paints, still holding the lock. For example, Begin, Begin, End leaves
  // the count at 1 with no draw; the next End brings it to 0 and calls Draw(true).
  if (--form->UpdateCount == 0) {
    form->Draw(true);
    // The paint may open and close brackets of its own on this thread; the owner goes with the last.
    if (form->UpdateCount == 0) form->UpdateOwner = std::thread::id();
  }
  form->MutexUpdate.Unlock();
}

// Only box platforms take part. The box remembers the group that was current and becomes current
// itself, so objects built with a parent that has no ParentPlatform land in it (see the
// constructor). EndGroup restores the remembered one.
void TZeltaGUIObjectVisual::BeginGroup() {
  if (TypeClassPlatform != GTC_ZeltaGUIBox || !DefaultZeltaGUI) return;
  PreviousGroup = DefaultZeltaGUI->GetCurrentGroup();
  DefaultZeltaGUI->SetCurrentGroup(this);
}

void TZeltaGUIObjectVisual::EndGroup() {
  if (TypeClassPlatform != GTC_ZeltaGUIBox || !DefaultZeltaGUI) return;
  DefaultZeltaGUI->SetCurrentGroup(PreviousGroup);
  PreviousGroup = nullptr;
}

// Takes the maxima of LimitBottom and LimitRight over descendants that are in a scrolled area or
// below a counted one, so callers must initialise the outputs. For example, with *height at 0 and
// counted children at 120 and 300, it ends at 300. Unless ScroolLimitFixed is set, each child's
// InScrool is refreshed from its container on the way down. The result is false if both outputs
// are null or any child's call returns false.
bool TZeltaGUIObjectVisual::GetScroolLimit(int32_t* RetLScroolHeight, int32_t* RetLScroolWidth, bool InObjectScrool) {
  if (!RetLScroolHeight && !RetLScroolWidth) return false;
  bool result = true;
  for (uint64_t i = 0; i < ListObject->Count(); ++i) {
    TZeltaGUIObjectVisual* child = ListObject->GetVisual(i);
    if (!child) continue;
    TZeltaGUIObjectVisual* container = child->Parent;
    if (!ScroolLimitFixed && container && container->IsVisual)
      child->InScrool = container->InScrool || container->ScroolMove;
    bool counted = child->InScrool || InObjectScrool;
    if (counted) {
      if (RetLScroolHeight) *RetLScroolHeight = std::max(*RetLScroolHeight, child->LimitBottom);
      if (RetLScroolWidth) *RetLScroolWidth = std::max(*RetLScroolWidth, child->LimitRight);
    }
    if (!child->GetScroolLimit(RetLScroolHeight, RetLScroolWidth, counted)) result = false;
  }
  return result;
}

// Without a form there is no draw lock to take, so nothing is stopped.
void TZeltaGUIObjectVisual::CloseThreadObjectExecute() {
  TZeltaGUIForm* form = ParentForm;
  if (form) StopDescendantThreads(form->MutexDraw);
}

// The draw lock is held for the whole walk, so no other holder of it runs between the stop
// requests.
void TZeltaGUIObjectVisual::StopDescendantThreads(TZeltaMutex& drawLock) {
  TZeltaMutexGuard draw(drawLock);
  ForEachDescendant(this, [](TZeltaGUIObject* child) { child->StopThreadObjectExecute(); });
}

// Joins without the draw lock: a frame step may be waiting for a form lock, and waiting while
// holding it would never end.
void TZeltaGUIObjectVisual::WaitThreadObjectExecuteAll() {
  ForEachDescendant(this, [](TZeltaGUIObject* child) { child->WaitThreadObjectExecute(); });
}

// Same fallback chain as the constructor: the object's platform, the current group's, then the
// form's, else null with an error logged.
TZeltaGUIObjectVisual* TZeltaGUIObjectVisual::GetParentPlatform(TZeltaGUIObjectVisual* ObjectVisual) {
  if (ObjectVisual && ObjectVisual->ParentPlatform) return ObjectVisual->ParentPlatform;
  TZeltaGUIObjectVisual* group = DefaultZeltaGUI ? DefaultZeltaGUI->GetCurrentGroup() : nullptr;
  if (group && group->ParentPlatform) return group->ParentPlatform;
  if (ParentForm && ParentForm->ParentPlatform) return ParentForm->ParentPlatform;
  ZLOG(ZLVL_ERROR, "ParentForm=[%p] is null\n", static_cast<void*>(ParentForm));
  return nullptr;
}

bool TZeltaGUIObjectVisual::CanLayoutOrPaint() { return ParentForm && CheckObjectIsVisible(); }

// With ParentColor set and a parent present, the parent's fill and border stand in for this
// object's.
TZeltaGUIObjectVisual* TZeltaGUIObjectVisual::EffectiveColorObject() {
  return ParentColor && Parent ? Parent : this;
}
