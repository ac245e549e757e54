// A form: the root of an object tree shown as one borderless window. ShowModal (on the thread
// that runs the event loop, the main thread) shows it and runs its modal loop while the form's
// worker runs OnExecuteLoop; Close ends it from any thread; the first Close of a showing fixes
// its result. Mouse events reach the objects under the pointer through GenerateMouseEvent.
#pragma once

#include "TZeltaGUIFormPlatform.h"

class TZeltaGUIFormHeader;

// ShowModal's result when no display can be opened, or when the display's connection was lost
// while the form was shown and nothing closed it with another result.
enum : TQVError { QVERR_GUI_NO_DISPLAY = QVERR_CLOSED_BY_PROGRAM };

class TZeltaGUIForm : public TZeltaGUIFormPlatform {
 public:
  explicit TZeltaGUIForm(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIForm() override;

  // The title bar as a child of the form: HeaderHeight pixels high, or filling the form for a
  // negative HeaderHeight; invisible with ShowVersion false. The form owns it.
  TZeltaGUIFormHeader* CreateFormHeader(int HeaderHeight, bool ShowVersion);
  // 18 at once (the worker does not run) when no display can be opened.
  TQVError ShowModal();
  void Close(int SetModalResult);
  void Draw(bool ForceRedraw) override;
  bool OnExecuteLoop() override;

  bool MainLoopCreate();
  void MainLoopWaitDone();
  bool MainLoopInExecute();

  // Called with the event lock held by the window layer.
  void GenerateMouseEvent(TZeltaGUIMouseEvent Event, int X, int Y, int ScreenX, int ScreenY, float DeltaX,
                          float DeltaY);
  // The object under the pointer; among overlapping siblings the earlier one in the list.
  TZeltaGUIObjectVisual* GetObjectFromMousePosition(TZeltaGUIObjectVisual* Root, int X, int Y, int ScreenX,
                                                    int ScreenY, bool MarkEntryLeave, bool WheelSearch);
  void GenerateMouseParam(bool IsPress, TZeltaGUIMouseEvent Event, int X, int Y, int ScreenX, int ScreenY);
  // True when a handler consumed the key (no window event reaches it).
  bool GenerateKeyboardEvent(bool IsEventKeyDown, TZeltaGUIKeyParam* KeyParam);

  TZeltaGUIForm* PreviousForm;
  TZeltaGUIObjectVisual* ObjectPressed;
  TZeltaGUIMouseParam MouseParam;

 protected:
  void OnWindowMouse(const TZeltaWindowMouse& mouse) override;
  void OnWindowExpose() override;
  void OnWindowCloseRequest() override;

 private:
  static void* MainLoopRoutine(void* parameter);
  void RunMainLoop();
};

// Whether forms can be shown: opens the display (XInitThreads first) or reuses the open one.
bool TZeltaGUI_WindowsAvailable();

// Window drag for a title bar's OnMouseMovePress: the first drag event after the press notes the
// form's position in *DragTop, *DragLeft; each later one moves the form by the pointer's screen
// movement since the press.
void TZeltaGUIForm_DragWindow(TZeltaGUIForm* Form, const TZeltaGUIMouseParam* Mouse, int32_t* DragTop,
                              int32_t* DragLeft);
