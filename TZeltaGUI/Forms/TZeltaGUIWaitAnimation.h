// The busy indicator: a picture turned by AngleStep degrees on every frame of its frame thread
// (18 degrees every 100 ms by default: a full turn in 2 seconds, starting at 0 degrees). It runs
// between SetEnable(true) and SetEnable(false) while its form is shown; its thread ends when it
// is disabled or destroyed, whether or not the form is still shown.
#pragma once

#include <cstdint>

#include "TZeltaGUIObjectMoving.h"

class TZeltaGUIImage;

class TZeltaGUIWaitAnimation : public TZeltaGUIObjectMoving {
 public:
  explicit TZeltaGUIWaitAnimation(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIWaitAnimation() override;

  // Chooses the picture (index StyleAnimation of the "WaitAnimation" resources) and the default
  // turning; false, changing nothing, when there is no such picture.
  bool SetStyle(uint8_t SetStyleAnimation);
  // Start: shown at AngleMax, picture loaded; frame: one step further (0 again at AngleMax);
  // end: hidden. Each inside the form's update bracket.
  bool OnExecute(TZeltaGUIMoveState State) override;

  const char* ImageName;
  TZeltaGUIImage* imgBackGround;
  uint64_t AngleStep;
  uint64_t AngleMax;
  uint64_t Angle;
  uint8_t StyleAnimation;
};
