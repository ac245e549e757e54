// The animated base: while enabled (which needs its form shown) a frame thread calls OnExecute
// every FrameTimeOutMS milliseconds. The thread ends when the object is disabled or destroyed,
// whether or not the form is still shown, and waits between frames instead of polling. The object
// owns the thread: a disable only asks it to end; the next enable, StopFrameThread (the form's
// end of a showing) or the object's end joins it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "TZeltaGUIObjectVisual.h"

class TZeltaGUIObjectMoving : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIObjectMoving(TZeltaGUIObjectVisual* parent);
  // Ends the frame thread and waits for it. A derived class whose OnExecute uses its own members
  // calls StopFrameThread first in its own destructor.
  ~TZeltaGUIObjectMoving() override;

  // Starts (only while the form is shown) or ends the animation; whether NewEnabled differed.
  bool SetEnable(bool NewEnabled);
  // One step of the animation on the frame thread: start, frame, end. False ends the animation.
  virtual bool OnExecute(TZeltaGUIMoveState State);

  void StopThreadObjectExecute() override;
  void WaitThreadObjectExecute() override;
  // Asks the frame thread to end and joins it (not from the frame thread itself, which can only
  // ask, and not while holding a lock of the form: OnExecute may be waiting for it).
  void StopFrameThread();
  // The frame thread has not yet finished its last step.
  bool FrameThreadRunning();

  std::atomic<bool> IsEnabled;
  std::atomic<bool> StopRequest;
  // Set when the object is enabled again while its last run is still ending.
  std::atomic<bool> RestartRequest{false};
  uint64_t FrameTimeOutMS;
  // Turns of the frame loop so far (a frame, or a pause while the form is not shown), for
  // diagnosis and tests.
  std::atomic<uint64_t> FrameCycles{0};

 private:
  static void* FrameRoutine(void* parameter);
  // OnExecute, with a failure taken as false.
  bool Step(TZeltaGUIMoveState State);
  void RunFrames();
  void WakeFrameThread();
  // Visible written under the form's update lock (never while holding FrameLock).
  void SetVisibleUnderUpdateLock(bool NewVisible);

  std::mutex FrameLock;
  std::condition_variable FrameSignal;
  // Set from the start of a run until its last step; a run then only returns.
  bool FrameRunning;
};
