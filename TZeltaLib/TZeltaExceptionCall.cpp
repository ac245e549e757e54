// Opening and closing trace frames: each thread links only its own frames, so no lock is needed.
// A frame also marks the log's indentation on the way in and takes it back on the way out.
#include "TZeltaExceptionCall.h"

#include "TZeltaException.h"

void TZeltaExceptionCall_Create(TZeltaExceptionCall* frame, void* callSite, const char* fileName,
                                const char* funcName, uint32_t lineNumber) {
  if (frame == nullptr) return;
  frame->Previous = nullptr;
  frame->CallSite = callSite;
  frame->ExceptionCode = 0;
  frame->ExceptionFlags = 0;
  frame->ExceptionAddress = 0;
  frame->FileName = fileName;
  frame->FuncName = funcName;
  frame->LineNumber = lineNumber;
  frame->Reported = 0;
  TZeltaDebug_MarkDepth(&frame->LogDepth);
  if (QVEXCEPTION == nullptr) return;
  TZeltaExceptionThreadState& state = TZeltaException::ThreadState();
  frame->Previous = state.CurrentExceptCall;
  state.LastExceptionCall = *frame;
  // Publish the head last: a signal arriving in between sees a consistent chain.
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  state.CurrentExceptCall = frame;
  state.StateOfExceptionCall = EXC_HaveAllocatedInUse;
}

void TZeltaExceptionCall_Destroy(TZeltaExceptionCall* frame) {
  if (frame == nullptr) return;
  TZeltaDebug_RestoreDepth(frame->LogDepth);
  if (QVEXCEPTION == nullptr) return;
  TZeltaExceptionThreadState& state = TZeltaException::ThreadState();
  state.CurrentExceptCall = frame->Previous;
  if (frame->Previous == nullptr) state.StateOfExceptionCall = EXC_HaveAllocatedButDontHaveInUse;
}
