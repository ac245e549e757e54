// TFormUpdate: the states, the repaint of each, and the hand-over to the installer.
#include "TFormUpdate.h"
#include "TMVUpdateVerify.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIProgressBar.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

const char kTextNewVersion[] =
    "Existe uma nova vers\xE3o para o %s Desktop.\nPara realizar a atualiza\xE7\xE3o clique em \"Atualizar\"";
const char kTextNewVersionNoKey[] = "Existe uma nova vers\xE3o para o %s Desktop.\n\n%s";
const char kTextDownloading[] = "Baixando novas atualiza\xE7\xF5" "es...";
const char kTextInstall[] =
    "A nova vers\xE3o j\xE1 est\xE1 dispon\xEDvel para instala\xE7\xE3o.\nPor favor, aguarde a instala\xE7\xE3o ser "
    "iniciada.";
const char kTextVerifying[] = "Verificando novas atualiza\xE7\xF5" "es...";
const char kTextError[] =
    "Ocorreu um erro ao realizar o processo de atualiza\xE7\xE3o.\nPor favor, tente novamente e caso o erro "
    "persista, entre em contato com nosso suporte.";
const char kTextInstallFailed[] = "Falha ao tentar iniciar a instala\xE7\xE3o.";

bool NeedsWork(TUpdateState state) {
  return state == US_CheckAndDownload || state == US_Downloading || state == US_Verifying;
}

}  // namespace

void TFormUpdate::SetNewState(TUpdateState NewState) {
  // Another thread may change it in between: the exchange is made again from what it is then.
  while (!ChangeState(UpdateState.load(), NewState)) {
  }
}

bool TFormUpdate::ChangeState(TUpdateState expected, TUpdateState NewState) {
  ZTRACE();
  if (!UpdateState.compare_exchange_strong(expected, NewState)) return false;
  ZLOG(ZLVL_TRACE, "<%s UpdateState=[%d] NewState=[%d]>\n", "SetNewState", static_cast<int>(expected),
       static_cast<int>(NewState));
  AtualizaForm();
  if (NeedsWork(NewState) && NewState != expected) semExecuteAction.Unlock();
  ZLOG(ZLVL_TRACE, "</%s>\n", "SetNewState");
  return true;
}

void TFormUpdate::TakeShown(TUpdateState state, TShown* shown) {
  TZeltaMutexGuard lock(ShownLock);
  shown->NoVersionFound = NoVersionFound;
  shown->RetryAsUpdate = RetryAsUpdate;
  NoVersionFound = false;
  RetryAsUpdate = false;
  if (state == US_Error) {
    // The error state consumes the detail and ends the download.
    shown->ErrorDetail.Add(&ErrorDetail);
    shown->MessageAlone.Add(&MessageAlone);
    ErrorDetail.Clear();
    MessageAlone.Clear();
    DownloadSize = 0;
  } else {
    ErrorDetail.Clear();
  }
}

void TFormUpdate::ShowError(const char* detail, bool noVersionFound) {
  {
    TZeltaMutexGuard lock(ShownLock);
    ErrorDetail.Clear();
    ErrorDetail.Add(detail);
    NoVersionFound = noVersionFound;
    RetryAsUpdate = noVersionFound;
  }
  SetNewState(US_Error);
}

void TFormUpdate::ShowMessageAlone(const char* message) {
  {
    TZeltaMutexGuard lock(ShownLock);
    MessageAlone.Clear();
    MessageAlone.Add(message);
  }
  SetNewState(US_Error);
}

void TFormUpdate::AtualizaForm() {
  ZTRACE();
  const TUpdateState state = UpdateState.load();
  ZLOG(ZLVL_TRACE, "<%s UpdateState=[%d]>\n", __func__, static_cast<int>(state));
  TShown shown;
  TakeShown(state, &shown);
  TZeltaMemory productName, title, message;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
  const bool hasKey = Engine.PublicKeyPem != nullptr || TMVUpdateVerify_HasKey();

  TZeltaGUIUpdateScope update(this);
  const bool waiting = state == US_CheckAndDownload || state == US_Verifying;
  pbDownload->Visible = state == US_Downloading;
  aWait->Visible = waiting;
  layProgress->Visible = pbDownload->Visible || aWait->Visible;

  if (state == US_UpdateAvailable || shown.RetryAsUpdate) {
    // Without a release key nothing downloaded could be checked: no update is offered.
    bActionForExec = hasKey ? UA_CheckAndDownload : UA_None;
    bAction->SetText("ATUALIZAR");
  } else if (state == US_Error) {
    bActionForExec = UA_BackToOffer;
    bAction->SetText("VOLTAR");
  } else {
    bActionForExec = UA_None;
  }
  bAction->Visible = bActionForExec.load() != UA_None;
  layButton->Visible = bAction->Visible;

  imgIcon->Visible = state == US_UpdateAvailable || state == US_Downloading;
  if (imgIcon->Visible && !imgIcon->LoadFromResource("imgAppIcon", state == US_UpdateAvailable ? 1 : 3, ZIT_PNG))
    ZLOG(ZLVL_ERROR, "Falha ao carregar imgAppIcon\n");

  if (state == US_Error) pbDownload->SetValue(0, 0, 0);

  title.AddFormat("%s update", productName.Text());
  switch (state) {
    case US_UpdateAvailable:
      if (hasKey)
        message.AddFormat(kTextNewVersion, productName.Text());
      else
        message.AddFormat(kTextNewVersionNoKey, productName.Text(), TMVUpdateVerify_Text(UVC_NoKey));
      break;
    case US_CheckAndDownload:
    case US_Downloading: message.Add(kTextDownloading); break;
    case US_Install: message.Add(kTextInstall); break;
    case US_Verifying: message.Add(kTextVerifying); break;
    case US_Error:
      // Neither action can be chosen here: the user can only close the window.
      bAction->Visible = false;
      if (shown.MessageAlone.Count() > 0) {
        message.Add(&shown.MessageAlone);
        break;
      }
      if (!shown.NoVersionFound) message.Add(kTextError);
      if (shown.ErrorDetail.Count() > 0) {
        message.Add("\n\n");
        message.Add(&shown.ErrorDetail);
      }
      break;
    default: break;
  }
  lTitle->SetText(title.Text());
  lMessage->SetText(message.Text());
  // Only stopped here; the worker starts it (OnExecuteLoop), on the thread that does the work.
  // Inside the bracket: its visibility is read by the paint.
  if (!waiting) aWait->SetEnable(false);
}

void TFormUpdate::ShowDownloadProgress(uint64_t held, uint64_t size) {
  {
    TZeltaMutexGuard lock(ShownLock);
    DownloadSize = size;
  }
  // The bar repaints only when the whole percent changes, not for every chunk.
  const int32_t percent = size == 0 ? 0 : held >= size ? 100 : static_cast<int32_t>(held * 100 / size);
  if (percent == PercentShown) return;
  PercentShown = percent;
  // The bar takes 32-bit values: a larger size is scaled down with what is held.
  while (size > UINT32_MAX) {
    size >>= 1;
    held >>= 1;
  }
  TZeltaGUIUpdateScope update(this);
  pbDownload->SetValue(static_cast<uint32_t>(held), 0, static_cast<uint32_t>(size));
}

bool TFormUpdate::StartInstaller() {
  ZTRACE();
  const TMVUpdateResult opened = Engine.HandOver();
  if (opened == TMVUpdateResult::Opened) {
    // The window closes as it is, with the installer's message: no other state is shown first.
    Close(QVERR_CLOSED_BY_PROGRAM);
    return true;
  }
  if (opened == TMVUpdateResult::Stopped) return true;
  ShowMessageAlone(kTextInstallFailed);
  return true;
}

void TFormUpdate::StopWork() {
  Engine.Stop();
  semExecuteAction.Unlock();
}
