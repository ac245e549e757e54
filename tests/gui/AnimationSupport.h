// An animated object that counts its steps (with the time of each frame) and, when asked, flips
// its colour inside the form's update bracket on every frame (a repaint from the frame thread).
// Tests wait on its steps: WaitUntil returns as soon as the counts say what the test expects.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "TZeltaGUIObjectMoving.h"

class CountingAnimation : public TZeltaGUIObjectMoving {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CountingAnimation(TZeltaGUIObjectVisual* parent) : TZeltaGUIObjectMoving(parent) {
    DebugMarkName = "animation";
    Align = gtlClient;
    Fill.Kind = 1;
    Fill.ColorARGB = 0xFFFF0000;
  }
  // Its counters are its own members: the frame thread ends before they go.
  ~CountingAnimation() override { StopFrameThread(); }

  bool OnExecute(TZeltaGUIMoveState State) override {
    if (State == gmsStart) ThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    if (State == gmsFrame && Repaint) {
      ++EnteringBracket;
      Signal();
      BeginUpdate();
      Fill.ColorARGB = Fill.ColorARGB == 0xFFFF0000 ? 0xFF0000FF : 0xFFFF0000;
      EndUpdate();
    }
    {
      std::lock_guard<std::mutex> guard(StepLock);
      if (State == gmsFrame) FrameTimes.push_back(Clock::now());
      ++Calls[State];
    }
    Signal();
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

  // Waits until done() holds, looked at after each step of the frame thread (and every few
  // milliseconds, for what changes without a step); boundMS is only the failure limit. Whether it
  // held.
  bool WaitUntil(const std::function<bool()>& done, int boundMS = 20000) {
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(boundMS);
    std::unique_lock<std::mutex> guard(StepLock);
    while (!done()) {
      if (Clock::now() >= limit) return false;
      StepSignal.wait_for(guard, std::chrono::milliseconds(5));
    }
    return true;
  }
  std::vector<Clock::time_point> Frames() {
    std::lock_guard<std::mutex> guard(StepLock);
    return FrameTimes;
  }

  std::atomic<int> Calls[3] = {{0}, {0}, {0}};
  // Frames that were about to enter the form's update bracket.
  std::atomic<int> EnteringBracket{0};
  // The frame thread's kernel id (set by its start step).
  std::atomic<pid_t> ThreadId{0};
  bool Repaint = false;
  int DisableItselfAfter = 0;

 private:
  void Signal() {
    std::lock_guard<std::mutex> guard(StepLock);
    StepSignal.notify_all();
  }
  std::mutex StepLock;
  std::condition_variable StepSignal;
  std::vector<Clock::time_point> FrameTimes;
};
