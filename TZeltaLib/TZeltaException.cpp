// The crash handler. Everything that runs inside the signal handler is async-signal-safe: texts
// are built by hand on the stack (no malloc, stdio or locks) and written with write(2) to
// descriptors opened beforehand: the log file, the crash file and standard error. The process
// then ends by the same signal, so its status tells that it crashed. The crash report itself is
// sent at the next start from the saved crash file, not from here.
#include "TZeltaException.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

TZeltaException* QVEXCEPTION = nullptr;

namespace {

thread_local TZeltaExceptionThreadState threadChain;

std::atomic<int> crashFileDescriptor{-1};

const int handledSignals[] = {SIGILL, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE};

// Stack for the installing thread's handler, so a stack overflow there can still be reported.
alignas(16) char alternateStack[64 * 1024];

// One line of the crash block, built without allocation.
class CrashLine {
 public:
  CrashLine() : used(0) {}
  CrashLine& Text(const char* text) {
    if (text == nullptr) text = "NULL";
    while (*text && used < sizeof(buffer)) buffer[used++] = *text++;
    return *this;
  }
  CrashLine& Unsigned(uint64_t value, unsigned base) {
    char digits[24];
    size_t count = 0;
    do {
      unsigned digit = static_cast<unsigned>(value % base);
      digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
      value /= base;
    } while (value != 0);
    while (count > 0 && used < sizeof(buffer)) buffer[used++] = digits[--count];
    return *this;
  }
  CrashLine& Decimal(int64_t value) {
    if (value < 0) {
      Text("-");
      return Unsigned(static_cast<uint64_t>(0) - static_cast<uint64_t>(value), 10);
    }
    return Unsigned(static_cast<uint64_t>(value), 10);
  }
  CrashLine& Hex(uint64_t value) { return Unsigned(value, 16); }
  // As "%p" prints it.
  CrashLine& Pointer(const void* pointer) {
    if (pointer == nullptr) return Text("(nil)");
    char digits[24];
    size_t count = 0;
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    while (value != 0) {
      digits[count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    }
    Text("0x");
    while (count > 0 && used < sizeof(buffer)) buffer[used++] = digits[--count];
    return *this;
  }
  // Each line is one write per descriptor, so lines of two crashing threads do not mix.
  void Emit() {
    const int descriptors[] = {TZeltaDebug_CrashLogDescriptor(), crashFileDescriptor.load(), STDERR_FILENO};
    for (int fd : descriptors) {
      if (fd < 0) continue;
      size_t done = 0;
      while (done < used) {
        ssize_t written = write(fd, buffer + done, used - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
      }
    }
  }

 private:
  char buffer[512];
  size_t used;
};

void EmitText(const char* text) { CrashLine().Text(text).Emit(); }

// The one stack serves one thread only: a second thread sharing it could corrupt both handlers.
std::atomic<bool> alternateStackGiven{false};

void InstallAlternateStack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // keep one set by others
  if (alternateStackGiven.exchange(true)) return;
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof(alternateStack);
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);
}

// Ends the process by the signal itself (default action), never with a success status.
void EndBySignal(int signalNumber) {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signalNumber);
  // A fault signal re-raises itself when the faulting instruction runs again.
}

}  // namespace

TZeltaExceptionThreadState& TZeltaException::ThreadState() { return threadChain; }

TZeltaException::TZeltaException(bool installHandlers) : InException(0), ReportEnabled(1), HandlersInstalled(false) {
  StartControl();
  if (!installHandlers) return;
  InstallAlternateStack();
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_sigaction = TZeltaException_LocalHandle;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : handledSignals) sigaction(signalNumber, &action, nullptr);
  HandlersInstalled = true;
}

TZeltaException::~TZeltaException() {
  int fd = crashFileDescriptor.exchange(-1);
  if (fd >= 0) close(fd);
}

void TZeltaException::StartControl() {
  InException = 0;
  threadChain.StateOfExceptionCall = EXC_NothingAllocated;
  memset(&threadChain.LastExceptionCall, 0, sizeof(threadChain.LastExceptionCall));
}

bool TZeltaException::SetCrashFile(const char* path) {
  if (!HandlersInstalled || path == nullptr || *path == '\0') return false;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  int previous = crashFileDescriptor.exchange(fd);
  if (previous >= 0) close(previous);
  return true;
}

void TZeltaException::Exception(int signalNumber) {
  if (__atomic_exchange_n(&InException, 1, __ATOMIC_SEQ_CST) != 0) return;
  TZeltaExceptionThreadState& state = threadChain;
  const int showWindow = QVRP.myAPP_ShowExceptionWindow;

  CrashLine().Text("<Exception myAPP_ShowExceptionWindow=[").Decimal(showWindow).Text("]>\n").Emit();
  EmitText("################################ Ocorreu um Exception  ################################\n");
  CrashLine().Text("######## myAPP_ShowExceptionWindow.......:[").Decimal(showWindow).Text("]\n").Emit();
  CrashLine().Text("######## StateOfExceptionCall:[0x").Hex(state.StateOfExceptionCall).Text("]\n").Emit();
  CrashLine().Text("######## CurrentExceptCall...:[").Pointer(state.CurrentExceptCall).Text("]\n").Emit();

  TZeltaExceptionCall* frame = state.CurrentExceptCall;
  if (state.StateOfExceptionCall == EXC_HaveAllocatedButDontHaveInUse) {
    EmitText("######## WARNING: Showing the LastExceptionCall / StateOfExceptionCall == "
             "EXC_HaveAllocatedButDontHaveInUse\n");
    frame = &state.LastExceptionCall;
  }
  if (frame != nullptr) {
    frame->Reported = 1;
    CrashLine().Text("######## ExceptionCode.......:[0x").Hex(frame->ExceptionCode).Text("]\n").Emit();
    CrashLine().Text("######## ExceptionFlags......:[0x").Hex(frame->ExceptionFlags).Text("]\n").Emit();
    CrashLine().Text("######## ExceptionAddress....:[0x").Hex(frame->ExceptionAddress).Text("]\n").Emit();
    CrashLine().Text("######## LineNumber..........:[").Decimal(frame->LineNumber).Text("]\n").Emit();
    CrashLine().Text("######## FileName............:[").Text(frame->FileName).Text("]\n").Emit();
    CrashLine().Text("######## FuncName............:[").Text(frame->FuncName).Text("]\n").Emit();
  }
  // The report itself is sent at the next start from the saved block.
  CrashLine().Text("######## EXC_ReportEnabled...:[").Decimal(ReportEnabled).Text("]\n").Emit();
  EmitText("#######################################################################################\n");
  if (showWindow) EmitText("Implementar a chamada do FormSysException e DefaultZeltaGUI\n");
  EmitText("</Exception>\n");
  __atomic_store_n(&InException, 0, __ATOMIC_SEQ_CST);
}

void TZeltaException_LocalHandle(int signalNumber, siginfo_t* information, void* context) {
  const int savedErrno = errno;
  TZeltaException* handler = QVEXCEPTION;
  if (handler != nullptr) {
    const int inException = __atomic_load_n(&handler->InException, __ATOMIC_SEQ_CST);
    CrashLine()
        .Text("TZeltaException_LocalHandle: Exception Handler - InException=[")
        .Decimal(inException)
        .Text("].\n")
        .Emit();
    if (inException) {
      EmitText("TZeltaException_LocalHandle: Recursive exception in Exception\n");
    } else {
      TZeltaExceptionCall* current = threadChain.CurrentExceptCall;
      if (current != nullptr) {
        current->ExceptionCode = static_cast<uint32_t>(signalNumber);
        current->ExceptionFlags = 0xFFFFFFFFu;
        current->ExceptionAddress = ~static_cast<uint64_t>(0);
      }
      handler->Exception(signalNumber);
    }
  }
  EmitText("TZeltaException_LocalHandle: Done Application.\n");
  EndBySignal(signalNumber);
  errno = savedErrno;
}
