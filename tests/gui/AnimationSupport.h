// An animated object that counts its steps and, when asked, flips its colour inside the form's
// update bracket on every frame (a repaint from the frame thread).
#pragma once

#include <atomic>

#include "TZeltaGUIObjectMoving.h"

class CountingAnimation : public TZeltaGUIObjectMoving {
 public:
  explicit CountingAnimation(TZeltaGUIObjectVisual* parent) : TZeltaGUIObjectMoving(parent) {
    DebugMarkName = "animation";
    Align = gtlClient;
    Fill.Kind = 1;
    Fill.ColorARGB = 0xFFFF0000;
  }
  // Its counters are its own members: the frame thread ends before they go.
  ~CountingAnimation() override { StopFrameThread(); }

  bool OnExecute(TZeltaGUIMoveState State) override {
    ++Calls[State];
    if (State == gmsFrame && Repaint) {
      BeginUpdate();
      Fill.ColorARGB = Fill.ColorARGB == 0xFFFF0000 ? 0xFF0000FF : 0xFFFF0000;
      EndUpdate();
    }
    if (State == gmsFrame && DisableItselfAfter > 0 && Calls[gmsFrame].load() >= DisableItselfAfter) SetEnable(false);
    return true;
  }
  void Paint() override {
    if (CheckObjectIsVisible()) Paint_Fill();
    TZeltaGUIObjectMoving::Paint();
  }
  void Redraw() override {
    if (CheckObjectIsVisible()) Redraw_Fill();
    TZeltaGUIObjectMoving::Redraw();
  }

  std::atomic<int> Calls[3] = {{0}, {0}, {0}};
  bool Repaint = false;
  int DisableItselfAfter = 0;
};
