// TFormUpdate: the states, the repaint of each, and the hand-over to the installer.
#include <cstdio>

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
#include "TZeltaRotPadroes.h"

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
  ZTRACE();
  const TUpdateState previous = UpdateState.load();
  ZLOG(ZLVL_TRACE, "<%s UpdateState=[%d] NewState=[%d]>\n", __func__, static_cast<int>(previous),
       static_cast<int>(NewState));
  UpdateState = NewState;
  AtualizaForm();
  if (NeedsWork(NewState) && NewState != previous) semExecuteAction.Unlock();
  // Outside the repaint's update bracket: the installer's start and the close take the form's
  // locks themselves.
  if (NewState == US_Install) StartInstaller();
  ZLOG(ZLVL_TRACE, "</%s>\n", __func__);
}

void TFormUpdate::AtualizaForm() {
  ZTRACE();
  const TUpdateState state = UpdateState.load();
  ZLOG(ZLVL_TRACE, "<%s UpdateState=[%d]>\n", __func__, static_cast<int>(state));
  TZeltaMemory productName, title, message;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &productName);
  const bool hasKey = TMVUpdateVerify_HasKey();

  BeginUpdate();
  const bool waiting = state == US_CheckAndDownload || state == US_Verifying;
  pbDownload->Visible = state == US_Downloading;
  aWait->Visible = waiting;
  layProgress->Visible = pbDownload->Visible || aWait->Visible;

  if (state == US_UpdateAvailable || RetryAsUpdate) {
    // Without a release key nothing downloaded could be checked: no update is offered.
    bActionForExec = hasKey ? 1 : 0;
    bAction->SetText("ATUALIZAR");
  } else if (state == US_Error) {
    bActionForExec = 2;
    bAction->SetText("VOLTAR");
  } else {
    bActionForExec = 0;
  }
  bAction->Visible = bActionForExec.load() != 0;
  layButton->Visible = bAction->Visible;

  imgIcon->Visible = state == US_UpdateAvailable || state == US_Downloading;
  if (imgIcon->Visible && !imgIcon->LoadFromResource("imgAppIcon", state == US_UpdateAvailable ? 1 : 3, ZIT_PNG))
    ZLOG(ZLVL_ERROR, "Falha ao carregar imgAppIcon\n");

  if (state == US_Error) {
    DownloadSize = 0;
    PercentShown = -1;
    pbDownload->SetValue(0, 0, 0);
  } else {
    ErrorDetail.Clear();
  }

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
      if (!NoVersionFound) message.Add(kTextError);
      if (ErrorDetail.Count() > 0) {
        message.Add("\n\n");
        message.Add(&ErrorDetail);
      }
      ErrorDetail.Clear();
      break;
    default: break;
  }
  lTitle->SetText(title.Text());
  lMessage->SetText(message.Text());
  NoVersionFound = false;
  RetryAsUpdate = false;
  EndUpdate();
  // Only stopped here; the worker starts it (OnExecuteLoop), on the thread that does the work.
  if (!waiting) aWait->SetEnable(false);
}

void TFormUpdate::StartInstaller() {
  ZTRACE();
  FileDownload.Close();
  const int status = QVRP.ShellExecute(FileNameDownload.Text(), nullptr);
  ZLOG(ZLVL_INFO, "ShellExecute FileNameDownload=[%s] status=[%d]\n", FileNameDownload.Text(), status);
  if (status == 0) {
    SetNewState(US_UpdateAvailable);
    Close(18);
    return;
  }
  DeleteDownload = true;
  SetNewState(US_Error);
  BeginUpdate();
  lMessage->SetText(kTextInstallFailed);
  EndUpdate();
}

void TFormUpdate::DiscardDownloadFile() {
  ZTRACE();
  TZeltaRotPadroes& rp = QVRP;
  FileDownload.Close();
  if (FileNameDownload.Count() == 0) return;
  rp.DeleteFile(FileNameDownload.Text());
  if (!rp.FileExists(FileNameDownload.Text())) return;
  TZeltaMemory aside;
  aside.AddFormat("%s.%u", FileNameDownload.Text(), static_cast<unsigned>(rp.GetTickCountMs() & 0xFFFFFFFFu));
  ZLOG(ZLVL_ERROR, "Falha ao tentar apagar FileNameDownload=[%s] GetLastErrorMessage=[%s] FileNameToRename=[%s]\n",
       FileNameDownload.Text(), rp.GetLastErrorMessage(), aside.Text());
  if (!rp.RenameFile(FileNameDownload.Text(), aside.Text())) ZLOG(ZLVL_ERROR, "Falha ao tentar renomear o arquivo\n");
}
