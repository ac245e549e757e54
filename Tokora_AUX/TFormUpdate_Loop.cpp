// TFormUpdate: the worker's loop and the engine's steps it runs for each state.
#include "TFormUpdate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

const char kTextNoVersion[] = "Nenhuma Atualiza\xE7\xE3o Disponivel";

}  // namespace

bool TFormUpdate::OnExecuteLoop() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", __func__, static_cast<void*>(this));
  bool result = true;
  while (MainLoopInExecute()) {
    ZLOG(ZLVL_INFO, "##### Aguardando Cliente Executar Alguma A\xE7\xE3o\n");
    if (!semExecuteAction.Wait(TZeltaSemaphore::kWaitForever) || !FormInExecute.load()) continue;
    const TUpdateState state = UpdateState.load();
    ZLOG(ZLVL_INFO, "Processando UpdateState=[%d]\n", static_cast<int>(state));
    if (state == US_CheckAndDownload || state == US_Verifying) {
      // The busy indicator turns while the check runs (see AtualizaForm for why it starts here).
      // Inside the bracket: its visibility is read by the paint.
      {
        TZeltaGUIUpdateScope update(this);
        aWait->SetEnable(true);
      }
      result = ExecuteCheckAndVerify();
    } else if (state == US_Downloading) {
      result = ExecuteDownload();
    }
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TFormUpdate::ExecuteCheckAndVerify() {
  ZTRACE();
  const TUpdateState state = UpdateState.load();
  const bool opening = state == US_Verifying;
  ZLOG(ZLVL_TRACE, "<%s opening=[%d]>\n", __func__, opening ? 1 : 0);
  const TMVUpdateResult found = Engine.Check(!opening);
  bool result = true;
  switch (found) {
    case TMVUpdateResult::NewVersion:
      // From the opening the user is offered the update; after the press the download follows.
      if (!ChangeState(state, opening ? US_UpdateAvailable : US_Downloading))
        ZLOG(ZLVL_ERROR, "Estado mudou durante a verificacao, UpdateState=[%d]\n", static_cast<int>(UpdateState.load()));
      break;
    case TMVUpdateResult::NoNewVersion: ShowError(kTextNoVersion, opening); break;
    default: result = ShowStepFailure(found); break;
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TFormUpdate::ExecuteDownload() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s DownloadPath=[%s]>\n", __func__, Engine.DownloadPath());
  PercentShown = -1;
  const TMVUpdateResult got = Engine.Download();
  bool result = true;
  switch (got) {
    case TMVUpdateResult::Verified:
      // The installer's message is shown while the desktop's handler starts it.
      if (ChangeState(US_Downloading, US_Install)) result = StartInstaller();
      break;
    default: result = ShowStepFailure(got); break;
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TFormUpdate::ShowStepFailure(TMVUpdateResult result) {
  // A stopped step belongs to a closing window: nothing is shown.
  if (result == TMVUpdateResult::Stopped) return true;
  ShowError(Engine.Detail(), false);
  return result != TMVUpdateResult::RequestFailed;
}

void TFormUpdate_ExecuteDownloadProgress(void* form, uint64_t held, uint64_t size) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetFormUpdate=[%p] held=[%llu] size=[%llu]>\n", __func__, form,
       static_cast<unsigned long long>(held), static_cast<unsigned long long>(size));
  if (form != nullptr) static_cast<TFormUpdate*>(form)->ShowDownloadProgress(held, size);
}
