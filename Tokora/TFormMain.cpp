/*
 * Creates the main window and its six pages, sets their fixed texts and handlers, and runs the
 * window's life. AbreForm shows the splash modally, selects the version page and then runs this
 * window modally. OnExecuteLoop, the worker, registers the job state callback, refreshes the
 * identity and the certificate store, then picks the first page. ReleaseJobs, called at the latest
 * by the destructor, clears that registration and stops the client's jobs; JobsReleased makes it
 * act once, and PrepareForm sets it back to false.
 */
#include "TFormMain.h"

#include "ROvuraVovozav.h"
#include "TFormMainPages.h"
#include "TFormMainTexts.h"
#include "TFormSplash.h"
#include "TMVGlobals.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUITabControl.h"
#include "TZeltaProcessControl.h"

TFormMain* FormMain = nullptr;

TFormMain::TFormMain()
    : VersionChecked(false),
      TabControl(nullptr),
      TabHome(nullptr),
      TabAssociar(nullptr),
      TabCertificados(nullptr),
      TabDispositivos(nullptr),
      TabErroGeral(nullptr),
      TabVersion(nullptr),
      StateTabAtual(-1),
      WasShown(false),
      JobsReleased(false) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormMain");
  {
    // Asks the desktop once for the focused window, as the signature requests do later; the
    // title itself is not needed here.
    TZeltaProcessControl processControl;
    processControl.Update();
  }
  DebugMarkName = "TFormMain";

  TabControl = new TZeltaGUITabControl(this);
  TabControl->DebugMarkName = "TFormMain.TabControl";
  TabControl->Align = gtlClient;
  TabHome = new TTabHome(TabControl);
  TabAssociar = new TTabAssociar(TabControl);
  TabCertificados = new TTabCertificados(TabControl);
  TabDispositivos = new TTabDispositivos(TabControl);
  TabErroGeral = new TTabErroGeral(TabControl);
  TabVersion = new TTabVersion(TabControl);
  // The version check comes first; without a page chosen the tab control would show home.
  TabControl->ActiveTab = TabVersion;

  TabHome->lTitulo->SetText(kHomeTitle);
  TabHome->lInfo->SetText(kHomeInfo);
  TabHome->bAssociar->lTitulo->SetText(kHomeAssociarTitle);
  TabHome->bAssociar->lInfo->SetText(kHomeAssociarInfo);
  TabHome->bCertificados->lTitulo->SetText(kHomeCertificadosTitle);
  TabHome->bCertificados->lInfo->SetText(kHomeCertificadosInfo);
  TabHome->bDispositivos->lTitulo->SetText(kHomeDispositivosTitle);
  TabHome->bDispositivos->lInfo->SetText(kHomeDispositivosInfo);
  const char* const stepTitles[] = {kStepBemVindo, kStepAssociar, kStepCertificados, kStepConcluido};
  // Four titles for step buttons 0 to 3, the same count as TTabAssociar::kStepCount.
  for (int i = 0; i < 4; ++i) StepButton(i)->lTitulo->SetText(stepTitles[i]);
  TabVersion->lTitulo->SetText(kVersionTitle);
  TabVersion->lInfo->SetText(kVersionInfo);

  // The three home buttons share one handler, which gets the pressed button as its object.
  TabHome->bAssociar->OnMousePress = TTabHome_ButtonOnMousePress;
  TabHome->bCertificados->OnMousePress = TTabHome_ButtonOnMousePress;
  TabHome->bDispositivos->OnMousePress = TTabHome_ButtonOnMousePress;
  TabAssociar->bVoltar->OnMousePress = TFormMain_TabAssociarButton;
  TabAssociar->bAvancar->OnMousePress = TFormMain_TabAssociarButton;
  TabAssociar->bConcluir->OnMousePress = TFormMain_TabAssociarButton;
  TabCertificados->bVoltar->OnMousePress = TFormMain_TabCertificadosButton;
  TabCertificados->bAvancar->OnMousePress = TFormMain_TabCertificadosButton;
  TabDispositivos->bVoltar->OnMousePress = TFormMain_TabDispositivosButton;
  TabDispositivos->bAvancar->OnMousePress = TFormMain_TabDispositivosButton;
  TabErroGeral->bVoltar->OnMousePress = TFormMain_TabErroButton;
  TabAssociar->grdList->OnGetValue = GridCertificate_OnGetValue;
  // The wizard's grid and the certificates page's grid both list the installed certificates, so
  // they share one cell handler.
  TabCertificados->grdList->OnGetValue = GridCertificate_OnGetValue;
  TabDispositivos->grdList->OnGetValue = tabDispositivos_GrdListOnGetValue;
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormMain");
}

TFormMain::~TFormMain() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", "~TFormMain", static_cast<void*>(this));
  // Does nothing when the jobs were already released or there is no client.
  ReleaseJobs();
}

void TFormMain::ReleaseJobs() {
  ZTRACE();
  // With no client there is nothing to release, but it still counts as released, so a later call
  // returns at once.
  if (JobsReleased || mvClient == nullptr) {
    JobsReleased = true;
    return;
  }
  // Another owner's callback stays. Once it returns no call of ours is in flight, and once the
  // job thread is joined none can start.
  mvClient->ClearFuncUpdateState(this);
  mvClient->StopJobs();
  JobsReleased = true;
}

bool TFormMain::OnExecuteLoop() {
  ZTRACE();
  // Set before anything else, so the result AbreForm logs tells whether the worker ran at all.
  WasShown.store(true);
  PrepareForm();
  // The first page is chosen only while FormInExecute holds.
  if (FormInExecute.load()) AtualizaHomeTela();
  // The base loop's result is returned unchanged.
  return TZeltaGUIForm::OnExecuteLoop();
}

void TFormMain::PrepareForm() {
  ZTRACE();
  // With no client nothing is registered and JobsReleased is left as it was.
  if (mvClient == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
    return;
  }
  mvClient->SetFuncUpdateState(this, TFormMain_Update_MVState);
  // Re-arms ReleaseJobs for the new registration, so the next release clears it again.
  JobsReleased = false;
  // Each failure is only logged; the store is read even when the identity update fails.
  if (!mvClient->Identify.Update()) ZLOG(ZLVL_ERROR, "Falha na mvClient->Identify.Update()\n");
  if (!mvClient->Load_CertStore()) ZLOG(ZLVL_ERROR, "Falha na mvClient->Load_CertStore()\n");
}

TQVError TFormMain::AbreForm() {
  ZTRACE();
  TFormSplash* splash = new TFormSplash();
  TQVError splashResult = splash->ShowModal();
  // The splash is deleted right after its modal run; its result is only logged, so this window
  // opens whatever the splash returned.
  delete splash;
  ZLOG(ZLVL_INFO, "TFormSplash result=[%d]\n", static_cast<int>(splashResult));
  {
    // The scope brackets the reset and the page switch in one update of the form, ending at the
    // closing brace, before ShowModal blocks.
    TZeltaGUIUpdateScope update(this);
    StateTabAtual = -1;
    ShowTab(TabVersion);
  }
  TQVError result = ShowModal();
  ZLOG(ZLVL_INFO, "TFormMain result=[%d] shown=[%d]\n", static_cast<int>(result), WasShown.load() ? 1 : 0);
  return result;
}
