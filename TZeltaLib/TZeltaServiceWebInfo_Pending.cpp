// The previous run's crash block ("<work>/Log/crash-pending.txt", kept by the start-up) sent as
// the crash report. The signal handler only writes the block; the report goes out here, at the
// next start, from a sender thread that owns everything it uses: the start never waits on the
// network. The program's stop asks the sender to stop (its transfer is aborted at once) and joins
// it, so a program ends promptly even when the service never answers, and a block that was not
// taken stays for the next start.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "TZeltaAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaException.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaServiceWebInfo.h"
#include "TZeltaThread.h"

namespace {

// Everything one send needs, made on the starting thread and owned by the sender.
struct PendingCrashJob {
  TZeltaServiceWebInfo Service;  // its settings are read when it is made
  TZeltaJSON Content;
  TZeltaMemory Path;
  TZeltaMemory Block;
};

// The text between a label of the crash block and the "]" that ends its line.
bool BlockValue(const char* block, const char* label, TZeltaMemory* value) {
  value->Clear();
  const char* start = strstr(block, label);
  if (start == nullptr) return false;
  start += strlen(label);
  const char* end = strchr(start, '\n');
  if (end == nullptr) end = start + strlen(start);
  while (end > start && end[-1] != ']') --end;
  if (end == start) return false;
  return value->Add(start, static_cast<uint64_t>(end - 1 - start));
}

uint64_t BlockNumber(const char* block, const char* label, int base) {
  TZeltaMemory value;
  if (!BlockValue(block, label, &value)) return 0;
  return strtoull(value.Text(), nullptr, base);
}

// The frame the block shows, when it shows one; the texts live in fileName and funcName.
bool BlockFrame(const char* block, TZeltaExceptionCall* frame, TZeltaMemory* fileName, TZeltaMemory* funcName) {
  TZeltaMemory code;
  if (!BlockValue(block, "######## ExceptionCode.......:[0x", &code)) return false;
  memset(frame, 0, sizeof(*frame));
  frame->ExceptionCode = static_cast<uint32_t>(strtoull(code.Text(), nullptr, 16));
  frame->ExceptionFlags = static_cast<uint32_t>(BlockNumber(block, "######## ExceptionFlags......:[0x", 16));
  frame->ExceptionAddress = BlockNumber(block, "######## ExceptionAddress....:[0x", 16);
  frame->LineNumber = static_cast<uint32_t>(BlockNumber(block, "######## LineNumber..........:[", 10));
  BlockValue(block, "######## FileName............:[", fileName);
  BlockValue(block, "######## FuncName............:[", funcName);
  frame->FileName = fileName->Text();
  frame->FuncName = funcName->Text();
  return true;
}

// Null when there is nothing to send.
PendingCrashJob* PrepareJob() {
  TZeltaRotPadroes& rp = QVRP;
  if (rp.myAPP_ModulePath == nullptr || *rp.myAPP_ModulePath == '\0') return nullptr;
  TZeltaAppConfig* config = QVCONFIG;
  if (config != nullptr && config->GetInt("EXC_ReportEnabled") == 0) {
    ZLOG(ZLVL_INFO, "Crash pendente nao enviado, EXC_ReportEnabled=[0]\n");
    return nullptr;
  }
  TZeltaMemory path, block;
  path.AddFormat("%s/Log/crash-pending.txt", rp.myAPP_ModulePath);
  // A missing or empty file: nothing to report.
  if (!block.LoadFromFile(path.Text())) return nullptr;

  PendingCrashJob* job = new PendingCrashJob();
  job->Path.Add(&path);
  job->Block.Add(&block);
  const char* text = job->Block.Text();
  TZeltaMemory showWindowText;
  int showWindow = rp.myAPP_ShowExceptionWindow;
  if (BlockValue(text, "######## myAPP_ShowExceptionWindow.......:[", &showWindowText)) {
    showWindow = atoi(showWindowText.Text());
  }
  const uint32_t state = static_cast<uint32_t>(BlockNumber(text, "######## StateOfExceptionCall:[0x", 16));
  TZeltaExceptionCall frame;
  TZeltaMemory fileName, funcName;
  const bool withFrame = BlockFrame(text, &frame, &fileName, &funcName);
  const int32_t reportMemSize = config ? static_cast<int32_t>(config->GetInt("EXC_ReportMemSize")) : 0;
  // The block itself is the log of the crash.
  if (!TZeltaServiceWebInfo_ExceptContent(&job->Content, showWindow, state, withFrame ? &frame : nullptr,
                                          &job->Block, reportMemSize)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o report do crash pendente\n");
    delete job;
    return nullptr;
  }
  return job;
}

bool SendJob(PendingCrashJob* job) {
  ZTRACE();
  ZLOG(ZLVL_INFO, "Executando Exception Report para ServiceWebInfo\n");
  if (!job->Service.Request(TWI_App_Except_Report, &job->Content, nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha na ServiceWebInfo.Request - TWI_App_Except_Report\n ");
    return false;
  }
  // A newer block that replaced the file meanwhile stays for the next start.
  TZeltaMemory current;
  if (current.LoadFromFile(job->Path.Text()) && current.Count() == job->Block.Count() &&
      memcmp(current.FileData, job->Block.FileData, current.Count()) == 0) {
    if (unlink(job->Path.Text()) != 0)
      ZLOG(ZLVL_ERROR, "Falha ao apagar [%s] errno=[%d]\n", job->Path.Text(), errno);
  }
  return true;
}

void* PendingCrashWorker(void* parameter) {
  PendingCrashJob* job = static_cast<PendingCrashJob*>(parameter);
  SendJob(job);
  delete job;
  return nullptr;
}

// The sender's owner: made by the first send in a worker, stopped and released by
// TZeltaServiceWebInfo_StopPendingCrashReport.
std::mutex senderLock;
TZeltaThread* sender = nullptr;

}  // namespace

bool TZeltaServiceWebInfo_SendPendingCrashReport(bool inWorker) {
  ZTRACE();
  PendingCrashJob* job = PrepareJob();
  if (job == nullptr) return false;
  if (!inWorker) {
    bool sent = SendJob(job);
    delete job;
    return sent;
  }
  std::lock_guard<std::mutex> guard(senderLock);
  if (sender == nullptr) sender = new TZeltaThread();
  if (sender->Start(PendingCrashWorker, job)) return true;
  ZLOG(ZLVL_ERROR, "Falha ao iniciar a thread do crash pendente\n");
  delete job;
  return false;
}

void TZeltaServiceWebInfo_StopPendingCrashReport() {
  ZTRACE();
  std::lock_guard<std::mutex> guard(senderLock);
  if (sender == nullptr) return;
  if (sender->Stop()) ZLOG(ZLVL_INFO, "Envio do crash pendente interrompido, o bloco fica para o proximo inicio\n");
  delete sender;
  sender = nullptr;
}
