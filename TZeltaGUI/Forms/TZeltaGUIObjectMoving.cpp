// The frame thread of animated objects.
#include "TZeltaGUIObjectMoving.h"

#include <algorithm>
#include <chrono>

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"

namespace {

// A day: longer pauses are taken as a day, so the clock arithmetic of the wait cannot overflow.
const uint64_t kLongestFrameMS = 86400000;

}  // namespace

TZeltaGUIObjectMoving::TZeltaGUIObjectMoving(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent),
      IsEnabled(false),
      StopRequest(false),
      FrameTimeOutMS(1000),
      FrameRunning(false) {
  TypeClass = GTC_ZeltaGUIObjectMoving;
  Visible = false;
  DebugMarkName = GetTypeClassText(TypeClass);
}

TZeltaGUIObjectMoving::~TZeltaGUIObjectMoving() {
  // The form may be gone already (its children go last): only this object's own state is touched.
  Visible = false;
  IsEnabled = false;
  StopFrameThread();
}

bool TZeltaGUIObjectMoving::OnExecute(TZeltaGUIMoveState /*State*/) { return true; }

bool TZeltaGUIObjectMoving::SetEnable(bool NewEnabled) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ObjectMoving=[%p] NewEnabled=[%d] IsEnabled=[%d]>\n", __func__, static_cast<void*>(this),
       NewEnabled ? 1 : 0, IsEnabled.load() ? 1 : 0);
  if (NewEnabled == IsEnabled.load()) return false;
  if (!NewEnabled) {
    // Only asks: this may run on the frame thread itself or under the form's update lock, which
    // the frame thread may be waiting for. The thread is joined by the next enable, by
    // StopFrameThread or by the end of the object.
    SetVisibleUnderUpdateLock(false);
    IsEnabled = false;
    StopRequest = true;
    WakeFrameThread();
    return true;
  }
  if (!ParentForm || !ParentForm->FormInExecute.load()) return true;
  {
    // The update lock before the frame lock, as a caller inside an update bracket takes them.
    TZeltaMutexGuard update(ParentForm->MutexUpdate);
    std::lock_guard<std::mutex> guard(FrameLock);
    if (FrameRunning) {
      // The last run is still finishing its last step, which may be waiting for the form's update
      // lock that this caller holds: waiting for it here could wait forever. It starts over instead.
      StopRequest = false;
      Visible = true;
      IsEnabled = true;
      RestartRequest = true;
      FrameSignal.notify_all();
      return true;
    }
  }
  // The last run has done its last step and only returns (it takes no lock on the way): it is
  // reaped before the next one starts.
  ThreadObjectExecute.Join();
  StopRequest = false;
  SetVisibleUnderUpdateLock(true);
  IsEnabled = true;
  {
    std::lock_guard<std::mutex> guard(FrameLock);
    FrameRunning = true;
    RestartRequest = false;
  }
  if (!ThreadObjectExecute.Start(FrameRoutine, this)) {
    ZLOG(ZLVL_ERROR, "Falha na ThreadObjectExecute.Start ObjectMoving=[%p]\n", static_cast<void*>(this));
    {
      std::lock_guard<std::mutex> guard(FrameLock);
      FrameRunning = false;
      IsEnabled = false;
    }
    SetVisibleUnderUpdateLock(false);
  }
  return true;
}

void TZeltaGUIObjectMoving::SetVisibleUnderUpdateLock(bool NewVisible) {
  // The layout, the paint and the mouse read Visible under the form's update lock; the caller may
  // be any thread, inside a bracket of its own (the lock is recursive) or not.
  if (!ParentForm) {
    Visible = NewVisible;
    return;
  }
  TZeltaMutexGuard update(ParentForm->MutexUpdate);
  Visible = NewVisible;
}

void TZeltaGUIObjectMoving::StopThreadObjectExecute() {
  StopRequest = true;
  WakeFrameThread();
  ThreadObjectExecute.RequestStop();
}

void TZeltaGUIObjectMoving::WaitThreadObjectExecute() { StopFrameThread(); }

void TZeltaGUIObjectMoving::StopFrameThread() {
  StopRequest = true;
  WakeFrameThread();
  // From the frame thread itself only the request is possible (a thread cannot wait for its own
  // end); the run ends after its current step.
  if (ThreadObjectExecute.IsCurrent()) {
    ZLOG(ZLVL_ERROR, "StopFrameThread chamado pela propria thread, ObjectMoving=[%p]\n", static_cast<void*>(this));
    return;
  }
  ThreadObjectExecute.Stop();
}

bool TZeltaGUIObjectMoving::FrameThreadRunning() {
  std::lock_guard<std::mutex> guard(FrameLock);
  return FrameRunning;
}

void TZeltaGUIObjectMoving::WakeFrameThread() {
  std::lock_guard<std::mutex> guard(FrameLock);
  FrameSignal.notify_all();
}

bool TZeltaGUIObjectMoving::Step(TZeltaGUIMoveState State) {
  // A step that fails ends the animation like a step answering false; the run still ends in order.
  try {
    return OnExecute(State);
  } catch (const std::exception& error) {
    ZLOG(ZLVL_ERROR, "Excecao no OnExecute, ObjectMoving=[%s] State=[%d] what=[%s]\n", DebugMarkName ? DebugMarkName : "",
         static_cast<int>(State), error.what());
  } catch (...) {
    ZLOG(ZLVL_ERROR, "Excecao no OnExecute, ObjectMoving=[%s] State=[%d] what=[desconhecida]\n",
         DebugMarkName ? DebugMarkName : "", static_cast<int>(State));
  }
  return false;
}

void* TZeltaGUIObjectMoving::FrameRoutine(void* parameter) {
  static_cast<TZeltaGUIObjectMoving*>(parameter)->RunFrames();
  return nullptr;
}

void TZeltaGUIObjectMoving::RunFrames() {
  ZTRACE();
  ZLOG(ZLVL_TRACE_GUI, "<%s ObjectMoving=[%p] FrameTimeOutMS=[%d]>\n", __func__, static_cast<void*>(this),
       static_cast<int>(FrameTimeOutMS));
  for (;;) {
    if (Step(gmsStart)) {
      while (IsEnabled.load() && !StopRequest.load() && !RestartRequest.load()) {
        if (ParentForm && ParentForm->FormInExecute.load() && !Step(gmsFrame)) break;
        // The wait ends early when the animation is disabled, stopped or enabled again; a form that
        // is not shown gets no frames but the thread still waits, never spins.
        std::unique_lock<std::mutex> guard(FrameLock);
        FrameSignal.wait_for(guard, std::chrono::milliseconds(std::min<uint64_t>(FrameTimeOutMS, kLongestFrameMS)),
                             [this] { return !IsEnabled.load() || StopRequest.load() || RestartRequest.load(); });
        ++FrameCycles;
      }
    }
    Step(gmsEnd);
    std::lock_guard<std::mutex> guard(FrameLock);
    // Enabled again while this run was ending: the same thread runs the new one.
    if (RestartRequest.load() && IsEnabled.load() && !StopRequest.load()) {
      RestartRequest = false;
      continue;
    }
    RestartRequest = false;
    IsEnabled = false;
    ZLOG(ZLVL_TRACE_GUI, "</%s ObjectMoving=[%p]>\n", "RunFrames", static_cast<void*>(this));
    // Last step: after it the run only returns, and an enable may reap it and start the next one.
    FrameRunning = false;
    FrameSignal.notify_all();
    return;
  }
}
