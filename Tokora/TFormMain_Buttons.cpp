// The press handlers (main thread). Each decides and changes the page inside one update bracket:
// a job started here reports its start only after the bracket ends, so the page a job belongs to
// is shown before any of its states arrive.
#include "ROvuraVovozav.h"
#include "TFormMain.h"
#include "TFormMainPages.h"
#include "TFormMainTexts.h"
#include "TMVGlobals.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Every handler resolves its window through the pressed object's ParentForm. A null object, or a
// parent that is not a TFormMain, yields null and logs, and the handler then does nothing.
TFormMain* WindowOf(TZeltaGUIObject* object) {
  TFormMain* form = object ? dynamic_cast<TFormMain*>(object->ParentForm) : nullptr;
  if (form == nullptr) ZLOG(ZLVL_ERROR, "FormMain nao foi definida\n");
  return form;
}

// TFormMain_CertificateRows counts only end-entity certificates in the store list, so a store
// holding just CA certificates counts as none.
bool HasCertificates() { return TFormMain_CertificateRows() > 0; }

// The certificate job; its page and step when it was accepted, else the error page.
void StartCertificateJob(TFormMain* form, bool fromAssociar) {
  // If there is no client or the job is refused, the error page opens with its back button.
  // Otherwise the page moves to its wait step: wizard step 2 or certificates step 1. The state
  // callback accepts the job's end only at those steps.
  if (mvClient == nullptr || !mvClient->Load_CertServer()) {
    ZLOG(ZLVL_ERROR, "Falha ao iniciar o job de certificados\n");
    form->AtualizaErroTela(kErroTitleAssociar, true);
  } else if (fromAssociar) {
    form->AtualizaAssociarTela(2);
  } else {
    form->AtualizaCertificadostela(1);
  }
}

// Step 0 is the devices page's wait step. DispJobEnded moves on to the list only while that step
// still shows.
void StartDeviceJob(TFormMain* form) {
  if (mvClient == nullptr || !mvClient->Load_DispServer()) {
    ZLOG(ZLVL_ERROR, "Falha ao iniciar o job de dispositivos\n");
    form->AtualizaErroTela(kErroTitleDispositivos, true);
  } else {
    form->AtualizaDispositivostela(0);
  }
}

// At step 1 the way back leads home only when certificates exist. Without them the wizard's intro
// (step 0) is the only page left to return to. Step 3 returns to the QR code (1), and step 4
// returns to the list (3).
void AssociarVoltar(TFormMain* form) {
  switch (form->StateTabAtual) {
    case 0:
      form->AtualizaHomeTela();
      break;
    case 1:
      if (HasCertificates())
        form->AtualizaHomeTela();
      else
        form->AtualizaAssociarTela(0);
      break;
    case 3:
      form->AtualizaAssociarTela(1);
      break;
    case 4:
      form->AtualizaAssociarTela(3);
      break;
    default:
      // Step 2: the certificate job runs; there is no way back until it ends.
      break;
  }
}

// Forward from step 1 starts the certificate job, and the page changes to step 2 only if the job
// was accepted. Steps 2 and 4 have no forward.
void AssociarAvancar(TFormMain* form) {
  switch (form->StateTabAtual) {
    case 0:
      form->AtualizaAssociarTela(1);
      break;
    case 1:
      StartCertificateJob(form, true);
      break;
    case 3:
      form->AtualizaAssociarTela(4);
      break;
    default:
      break;
  }
}

}  // namespace

void TTabHome_ButtonOnMousePress(TZeltaGUIObject* object, TZeltaGUIMouseParam* /*mouse*/) {
  ZTRACE();
  TFormMain* form = WindowOf(object);
  if (form == nullptr) return;
  // The bracket lasts until the handler returns. A job started below therefore reports its start
  // only after the new page is in place.
  TZeltaGUIUpdateScope update(form);
  // A press from a button whose page is no longer showing is ignored.
  if (form->ActiveTab() == form->TabHome) {
    if (object == form->TabHome->bAssociar)
      form->AtualizaAssociarTela(-1);
    else if (object == form->TabHome->bCertificados)
      form->AtualizaCertificadostela(-1);
    else if (object == form->TabHome->bDispositivos)
      StartDeviceJob(form);
  }
}

void TFormMain_TabAssociarButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* /*mouse*/) {
  ZTRACE();
  TFormMain* form = WindowOf(object);
  if (form == nullptr) return;
  TZeltaGUIUpdateScope update(form);
  if (form->ActiveTab() == form->TabAssociar) {
    if (object == form->TabAssociar->bVoltar)
      AssociarVoltar(form);
    else if (object == form->TabAssociar->bAvancar)
      AssociarAvancar(form);
    else if (object == form->TabAssociar->bConcluir)
      form->AtualizaHomeTela();
  }
}

void TFormMain_TabCertificadosButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* /*mouse*/) {
  ZTRACE();
  TFormMain* form = WindowOf(object);
  if (form == nullptr) return;
  TZeltaGUIUpdateScope update(form);
  // Forward counts only on the list step (0), so a press cannot start a second job while one runs.
  if (form->ActiveTab() == form->TabCertificados) {
    if (object == form->TabCertificados->bVoltar)
      form->AtualizaHomeTela();
    else if (object == form->TabCertificados->bAvancar && form->StateTabAtual == 0)
      StartCertificateJob(form, false);
  }
}

void TFormMain_TabDispositivosButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* /*mouse*/) {
  ZTRACE();
  TFormMain* form = WindowOf(object);
  if (form == nullptr) return;
  TZeltaGUIUpdateScope update(form);
  if (form->ActiveTab() == form->TabDispositivos) {
    if (object == form->TabDispositivos->bVoltar)
      form->AtualizaHomeTela();
    else if (object == form->TabDispositivos->bAvancar)
      form->AtualizaAssociarTela(-1);
  }
}

void TFormMain_TabErroButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* /*mouse*/) {
  ZTRACE();
  TFormMain* form = WindowOf(object);
  if (form == nullptr) return;
  TZeltaGUIUpdateScope update(form);
  // On the error page only the back button reacts.
  if (form->ActiveTab() == form->TabErroGeral && object == form->TabErroGeral->bVoltar) form->AtualizaHomeTela();
}
