// The visual base of every widget and form: geometry, margins, fill, border, callbacks, the
// docking layout (Redraw), the paint traversal (Paint), the form's update bracket and group boxes.
// Positions are pixels in form coordinates, origin at the form's top left corner, y downwards.
#pragma once

#include <cstdint>

#include "TZeltaGUIObject.h"
#include "TZeltaMutex.h"

typedef void (*TZeltaGUIOnNotify)(TZeltaGUIObject* object);
typedef void (*TZeltaGUIOnPaint)(TZeltaGUIObjectVisual* object);
typedef bool (*TZeltaGUIOnKey)(TZeltaGUIObject* object, TZeltaGUIKeyParam* key);
typedef void (*TZeltaGUIOnMouse)(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
typedef void (*TZeltaGUIOnScroll)(TZeltaGUIObject* object, float DeltaX, float DeltaY);

class TZeltaGUIObjectVisual : public TZeltaGUIObject {
 public:
  explicit TZeltaGUIObjectVisual(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIObjectVisual() override;

  void ChangeParent(TZeltaGUIObjectVisual* NewParent) override;
  // Layout pass: own rectangle from the alignment, then the children (docked ones first, then
  // the client-filling ones). Runs only while the form is shown and the object visible.
  virtual void Redraw();
  // Drawing pass: OnPaint, then the children in list order (later ones over earlier ones).
  virtual void Paint();
  // Border size in effect (own border or the parent's with ParentColor).
  virtual void Redraw_Fill();
  // Draws the border frame and the fill inside it.
  virtual void Paint_Fill();
  // The text the object shows (empty for objects without text); listed beside screenshots.
  virtual const char* GetTextShown() const;

  // The object's own rectangle from its alignment and the limits its parent still has free.
  void UpdateAjustAlign();
  // The form's update bracket: the outermost EndUpdate lays out and repaints the form.
  void BeginUpdate();
  void EndUpdate();
  // Group boxes: new objects whose parent has no container of its own go into the current group.
  void BeginGroup();
  void EndGroup();
  bool GetScroolLimit(int32_t* RetLScroolHeight, int32_t* RetLScroolWidth, bool InObjectScrool);
  // Asks the threads of all descendants to stop (under the form's draw lock); returns at once.
  void CloseThreadObjectExecute();
  // Waits until the threads of all descendants have ended; call with no form lock held.
  void WaitThreadObjectExecuteAll();
  TZeltaGUIObjectVisual* GetParentPlatform(TZeltaGUIObjectVisual* ObjectVisual);

  TZeltaGUIOnNotify OnClose;
  TZeltaGUIOnNotify OnClosed;
  TZeltaGUIOnPaint OnPaint;
  TZeltaGUIOnNotify OnResize;
  TZeltaGUIOnKey OnKeyUp;
  TZeltaGUIOnKey OnKeyDown;
  TZeltaGUIOnMouse OnMouseMove;
  TZeltaGUIOnMouse OnMouseMoveEntry;
  TZeltaGUIOnMouse OnMouseMoveLeave;
  TZeltaGUIOnMouse OnMouseMovePress;
  TZeltaGUIOnMouse OnMousePress;
  TZeltaGUIOnMouse OnMouseRelease;
  TZeltaGUIOnScroll OnMouseOnScroll;
  bool MouseEntered;
  bool HasLastScissorBox;
  bool AutoPaint;
  int32_t BorderInset;
  TZeltaGUIFill* FillActive;
  TZeltaGUIObjectVisual* ParentPlatform;
  TZeltaGUIObjectVisual* PreviousGroup;
  int32_t ScroolTop;
  int32_t ScroolLeft;
  bool ScroolLimitFixed;
  bool InScrool;
  bool ScroolVertical;
  bool ScroolHorizontal;
  bool ScroolMove;
  int32_t MarginLeft;
  int32_t MarginRight;
  int32_t MarginTop;
  int32_t MarginBottom;
  int32_t LimitTop;
  int32_t LimitLeft;
  int32_t LimitBottom;
  int32_t LimitRight;
  bool InLayout;
  int32_t ParentLimitTop;
  int32_t ParentLimitLeft;
  int32_t ParentLimitBottom;
  int32_t ParentLimitRight;
  int32_t ParentScroolTop;
  int32_t ParentScroolLeft;

 protected:
  // Asks the threads of all descendants to stop, holding the given draw lock.
  void StopDescendantThreads(TZeltaMutex& drawLock);
  // The form exists, is shown, and the object is visible.
  bool CanLayoutOrPaint();
  // The object whose fill and border are drawn: the parent with ParentColor, else the object.
  TZeltaGUIObjectVisual* EffectiveColorObject();

 private:
  void LogLayoutStep(bool docked, int32_t dockValue);
};

// The form's update bracket for a scope: BeginUpdate now, EndUpdate when the scope ends, also on
// an early return or an exception.
class TZeltaGUIUpdateScope {
 public:
  explicit TZeltaGUIUpdateScope(TZeltaGUIObjectVisual* object) : Object(object) { Object->BeginUpdate(); }
  ~TZeltaGUIUpdateScope() { Object->EndUpdate(); }
  TZeltaGUIUpdateScope(const TZeltaGUIUpdateScope&) = delete;
  TZeltaGUIUpdateScope& operator=(const TZeltaGUIUpdateScope&) = delete;

 private:
  TZeltaGUIObjectVisual* Object;
};
