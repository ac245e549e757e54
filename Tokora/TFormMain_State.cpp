// The client's job state callback. It runs on the job thread; what the state means for the window
// is read and decided inside one update bracket, so a click on the main thread never sees half of
// it. A job's end moves the window only while the page and step of that job still show (the user
// may have left them); otherwise it is logged and nothing changes.
#include "ROvuraVovozav.h"
#include "TFormMain.h"
#include "TFormMainPages.h"
#include "TFormMainTexts.h"
#include "TMVGlobals.h"
#include "TMVJobState.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TokoraDesktopUpdater.h"

namespace {

// The steps a job's start and end belong to.
const int kAssociarWaitStep = 2;
const int kAssociarListStep = 3;
const int kCertificadosListStep = 0;
const int kCertificadosWaitStep = 1;
const int kCertificadosDoneStep = 2;
const int kDispositivosWaitStep = 0;
const int kDispositivosListStep = 1;

void LogIgnored(TMVJobState state, int step) {
  ZLOG(ZLVL_INFO, "Estado do job ignorado, a pagina dele nao esta mais ativa, state=[%u] StateTabAtual=[%d]\n",
       TMVJobState_Value(state), step);
}

// The page showing when a state arrives: a job's start and end belong to the page that ran it.
struct TActivePage {
  TZeltaGUITabItem* Tab;
  bool Associar;
  bool Certificados;
  TZeltaGUILabel* Status;  // the wait text of the wizard while it shows, else the certificates page's
};

void ShowCertJobStarted(TFormMain* form, const TActivePage& page) {
  if (page.Associar) page.Status->SetText(kStatusValidando);
  if (page.Certificados) {
    page.Status->SetText(kStatusValidando);
    if (form->StateTabAtual == kCertificadosListStep) form->AtualizaCertificadostela(kCertificadosWaitStep);
  }
}

void ShowProgress(const TActivePage& page, uint32_t Param1, uint32_t Param2) {
  // Our own format; the values are the job's numbers (the index counts from 0).
  TZeltaMemory text;
  text.AddFormat(kStatusProgressFormat, static_cast<int>(Param1), static_cast<int>(Param2));
  page.Status->SetText(text.Text());
}

void ShowCertJobEnded(TFormMain* form, const TActivePage& page, TMVJobState state, uint32_t Param1) {
  if (page.Associar && form->StateTabAtual == kAssociarWaitStep) {
    if (Param1 != 0)
      form->AtualizaAssociarTela(kAssociarListStep);
    else
      form->AtualizaErroTela(kErroTitleAssociar, true);
  } else if (page.Certificados && form->StateTabAtual == kCertificadosWaitStep) {
    if (Param1 != 0)
      form->AtualizaCertificadostela(kCertificadosDoneStep);
    else
      form->AtualizaErroTela(kErroTitleAssociar, true);
  } else {
    LogIgnored(state, form->StateTabAtual);
  }
}

void ShowDispJobEnded(TFormMain* form, const TActivePage& page, TMVJobState state, uint32_t Param1) {
  if (page.Tab == form->TabDispositivos && form->StateTabAtual == kDispositivosWaitStep) {
    if (Param1 != 0)
      form->AtualizaDispositivostela(kDispositivosListStep);
    else
      form->AtualizaErroTela(kErroTitleDispositivos, true);
  } else {
    LogIgnored(state, form->StateTabAtual);
  }
}

// Returns whether a newer version was reported.
bool ShowVersionEnded(TFormMain* form, const TActivePage& page, TMVJobState state, uint32_t Param1,
                      uint32_t Param2) {
  if (page.Tab != form->TabVersion) {
    LogIgnored(state, form->StateTabAtual);
  } else if (Param1 == 0 && TFormMain_CertificateRows() == 0) {
    // A computer the phone has not associated yet cannot pass the check: the provider refuses
    // its identity. Without certificates the wizard opens, as association is the way on; the
    // check runs again when the wizard's end leads home.
    ZLOG(ZLVL_INFO, "Verificacao de versao falhou sem certificados instalados, abrindo a associacao\n");
    form->AtualizaAssociarTela(-1);
  } else if (Param1 == 0) {
    form->AtualizaErroTela(kVersionTitle, true);
  } else if (Param2 != 0) {
    if (mvClient) {
      mvClient->Conex.Request_MsgErro.Clear();
      mvClient->Conex.Request_MsgErro.Add(kErroInfoNovaVersao);
    }
    form->AtualizaErroTela(kErroTitleNovaVersao, false);
    return true;
  } else {
    form->VersionChecked = true;
    form->AtualizaHomeTela();
  }
  return false;
}

// Returns whether a newer version was reported (the updater starts after the bracket).
bool ApplyState(TFormMain* form, TMVJobState state, uint32_t Param1, uint32_t Param2, int8_t* result) {
  TActivePage page;
  page.Tab = form->ActiveTab();
  page.Associar = page.Tab == form->TabAssociar;
  page.Certificados = page.Tab == form->TabCertificados;
  page.Status = page.Associar ? form->TabAssociar->aWaitInfo : form->TabCertificados->aWaitInfo;
  switch (state) {
    case TMVJobState::CertJobStarted:
      ShowCertJobStarted(form, page);
      break;
    case TMVJobState::Progress:
      ShowProgress(page, Param1, Param2);
      break;
    case TMVJobState::CertReceived:
    case TMVJobState::CertOldRemoved:
    case TMVJobState::CertInstalled:
      if (page.Associar) form->TabAssociar->aWaitInfo->SetText(kStatusInstalando);
      break;
    case TMVJobState::CertJobEnded:
      *result = Param1 != 0 ? 1 : 0;
      ShowCertJobEnded(form, page, state, Param1);
      break;
    case TMVJobState::DispJobStarted:
      // The press that started the job already shows the page; the start only confirms it.
      if (page.Tab == form->TabDispositivos && form->StateTabAtual == kDispositivosWaitStep)
        form->AtualizaDispositivostela(kDispositivosWaitStep);
      break;
    case TMVJobState::DispJobEnded:
      *result = Param1 != 0 ? 1 : 0;
      ShowDispJobEnded(form, page, state, Param1);
      break;
    case TMVJobState::VersionStarted:
      break;
    case TMVJobState::VersionEnded:
      *result = Param1 != 0 ? 1 : 0;
      return ShowVersionEnded(form, page, state, Param1, Param2);
    default:
      break;
  }
  return false;
}

}  // namespace

int8_t TFormMain_Update_MVState(void* form, TMVJobState state, uint32_t Param1, uint32_t Param2) {
  ZTRACE();
  TFormMain* window = static_cast<TFormMain*>(form);
  if (window == nullptr) {
    ZLOG(ZLVL_ERROR, "FormMain nao foi definida\n");
    return 0;
  }
  ZLOG(ZLVL_TRACE, "TFormMain_Update_MVState state=[%u] Param1=[%u] Param2=[%u]\n", TMVJobState_Value(state), Param1,
       Param2);
  int8_t result = 1;
  bool newVersion = false;
  {
    TZeltaGUIUpdateScope update(window);
    newVersion = ApplyState(window, state, Param1, Param2, &result);
    window->AtualizaTela();
  }
  if (newVersion) {
    ZLOG(ZLVL_INFO, "Existe uma versao mais nova, iniciando o atualizador\n");
    if (!TokoraDesktop_StartUpdater()) ZLOG(ZLVL_ERROR, "Falha ao iniciar o atualizador\n");
  }
  return result;
}
