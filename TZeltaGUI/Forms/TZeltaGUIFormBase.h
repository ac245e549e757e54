// A form's base: the locks, semaphores and worker thread of a shown form, its state flags and its
// drawing object. Lock order, one for the whole toolkit: MutexEvent, then MutexUpdate, then
// MutexDraw. The flags are read by other threads without a lock, so they are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "TZeltaGUIObjectVisual.h"
#include "TZeltaGUIPlatformOpenGL.h"
#include "TZeltaMutex.h"
#include "TZeltaSemaphore.h"
#include "TZeltaThread.h"
#include "TZeltaTypes.h"

class TZeltaGUIFormBase : public TZeltaGUIObjectVisual {
 public:
  explicit TZeltaGUIFormBase(TZeltaGUIObjectVisual* parent);
  // Ends the animations of the tree (waiting for their threads) before the locks go.
  ~TZeltaGUIFormBase() override;

  // The worker's routine while the form is shown; returns once the form no longer executes.
  virtual bool OnExecuteLoop();
  virtual void Draw(bool ForceRedraw);
  virtual void ContextProcess(TZeltaGUIFormContextExecType CmdExec);

  TZeltaGUIPlatformOpenGL PlatformOpenGL;
  TZeltaMutex MutexMainLoop;
  TZeltaThread thMainLoop;
  TZeltaSemaphore semOnExecuteLoop;
  TZeltaSemaphore semOnExecuteLoopWaitStart;
  TZeltaMutex MutexDraw;
  TZeltaMutex MutexEvent;
  TQVError ModalResult;
  std::atomic<bool> FormInExecute;
  std::atomic<bool> MainLoopRunning;
  std::atomic<bool> FormInExecuteEvents;
  std::atomic<bool> WindowShown;
  std::atomic<bool> ContextCreated;
  // Depth of the update bracket and the thread that holds it (only that thread changes the depth,
  // under MutexUpdate; others read the owner to tell an EndUpdate without a bracket of its own).
  uint32_t UpdateCount;
  std::atomic<std::thread::id> UpdateOwner;
  TZeltaMutex MutexUpdate;
  uint32_t Position;
  // The worker was started for the current showing and has not been joined yet.
  bool MainLoopStarted;

 protected:
  // Ends the threads of the tree's animations and waits for them (no lock held by the caller).
  void EndTreeThreads();
};
