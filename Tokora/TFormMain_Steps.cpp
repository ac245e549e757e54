// The pages of the main window and their steps. Each operation opens its own update bracket
// (nested inside a caller's), so a page changes as a whole and is painted once.
#include "ROvuraVovozav.h"
#include "TFormMain.h"
#include "TFormMainPages.h"
#include "TFormMainTexts.h"
#include "TMVGlobals.h"
#include "TWindowText.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUITabControl.h"

namespace {

// The error page's text from the provider: enough for any message it sends, never a window
// that takes ages to lay out.
const size_t kErrorTextLines = 8;
// TFormMain_SetLabelLatin1 uses these limits, together with kErrorTextLines, when it converts the
// provider's error text.
const size_t kErrorTextBytes = 1024;

// Each Atualiza*tela clamps its step to these values. For example, AtualizaAssociarTela(9) shows
// step 4.
const int kLastAssociarStep = 4;
const int kLastCertificadosStep = 2;
const int kLastDispositivosStep = 1;

void SetAlign(TZeltaGUIObjectVisual* object, TZeltaGUIAlignLayout align) { object->Align = align; }

}  // namespace

// If the conversion fails, the label is set empty rather than left with its old text. A null label
// is ignored.
void TFormMain_SetLabelLatin1(TZeltaGUILabel* label, const char* text) {
  if (label == nullptr) return;
  TZeltaMemory shown;
  if (!TWindowText_FromLatin1(text, kErrorTextLines, kErrorTextBytes, &shown)) shown.Clear();
  label->SetText(shown.Text());
}

// Returns null when there is no tab control. Callers compare the result with their page pointers,
// so a null result matches no page.
TZeltaGUITabItem* TFormMain::ActiveTab() const {
  if (TabControl == nullptr) return nullptr;
  // With none chosen the tab control shows its first page.
  return TabControl->ActiveTab ? TabControl->ActiveTab : TabHome;
}

void TFormMain::ShowTab(TZeltaGUITabItem* tab) {
  if (TabControl) TabControl->ActiveTab = tab;
}

// Until VersionChecked is set (ShowVersionEnded does this when no update is needed), home means
// the version page and a new check. After that, home shows only when certificates exist; otherwise
// the wizard opens.
void TFormMain::AtualizaHomeTela() {
  ZTRACE();
  TZeltaGUIUpdateScope update(this);
  if (!VersionChecked) {
    StateTabAtual = -1;
    ShowTab(TabVersion);
    if (mvClient == nullptr || !mvClient->Load_VersionCheck()) {
      ZLOG(ZLVL_ERROR, "Falha ao iniciar a verificacao de versao\n");
      AtualizaErroTela(kVersionTitle, true);
    }
  } else if (TFormMain_CertificateRows() > 0) {
    StateTabAtual = -1;
    ShowTab(TabHome);
  } else {
    AtualizaAssociarTela(-1);
  }
  AtualizaTela();
}

// A step below 1 means entering the wizard. StateTabAtual is reset to -1 so the comparison below
// always rebuilds the page. The step becomes 1 (QR code) with certificates and 0 (intro) without
// them. For example, with 2 certificates, both -1 and 0 give step 1.
void TFormMain::AtualizaAssociarTela(int step) {
  ZTRACE();
  TZeltaGUIUpdateScope update(this);
  if (step < 1) {
    StateTabAtual = -1;
    ShowTab(TabAssociar);
    step = TFormMain_CertificateRows() > 0 ? 1 : 0;
  }
  if (step > kLastAssociarStep) step = kLastAssociarStep;
  // The page is rebuilt only when the page or the step changed. A repeated call for the same step
  // therefore reloads no image and resets no text set by the state callback.
  if (ActiveTab() != TabAssociar || step != StateTabAtual) {
    StateTabAtual = step;
    ShowTab(TabAssociar);
    SetAssociarStep(step);
  }
  AtualizaTela();
}

void TFormMain::SetAssociarStep(int step) {
  ZLOG(ZLVL_TRACE, "Associar step=[%d]\n", step);
  TTabAssociar* tab = TabAssociar;
  // Maps each step (0 to 4, clamped by the caller) to the menu button to highlight. Steps 1 and 2
  // share button 1.
  static const int kFocusedButton[] = {0, 1, 1, 2, 3};
  for (int i = 0; i < 4; ++i) StepButton(i)->Focus(i == kFocusedButton[step]);
  bool hasCertificates = TFormMain_CertificateRows() > 0;
  // At step 0 the back button shows only with certificates, matching AssociarVoltar. At step 4
  // Concluir replaces both buttons.
  tab->bVoltar->Visible = step == 0 ? hasCertificates : step != 4;
  tab->bAvancar->Visible = step != 4;
  tab->layButtonConcluido->Visible = step == 4;
  // Step 2 is the wait step: the buttons and info give way to the animation and aWaitInfo, whose
  // text the state callback writes.
  tab->layButton->Visible = step != 2;
  tab->lInfo->Visible = step != 2;
  tab->aWait->Visible = step == 2;
  tab->aWaitInfo->Visible = step == 2;
  tab->imgIcone->Visible = step <= 1;
  tab->imgIconeDone->Visible = step == 4;
  tab->grdList->Visible = step == 3;
  switch (step) {
    case 0:
      tab->lTitulo->SetText(kAssociarTitle0);
      tab->lInfo->SetText(kAssociarInfo0);
      tab->imgIcone->Width = 226;
      tab->imgIcone->Height = 122;
      if (!tab->imgIcone->LoadFromResource("imgAppIcon", 4, ZIT_PNG)) ZLOG(ZLVL_ERROR, "Falha ao carregar imgAppIcon\n");
      break;
    case 1:
      tab->lTitulo->SetText(kAssociarTitle1);
      tab->lInfo->SetText(kAssociarInfo1);
      tab->imgIcone->Width = 200;
      tab->imgIcone->Height = 200;
      // The QR symbol is made before its bitmap is loaded. Any failure in the chain is only
      // logged.
      if (mvClient == nullptr || !mvClient->Identify.EnsureQRSymbol() ||
          !tab->imgIcone->LoadFromMemory(&mvClient->Identify.QRCode.ValueBMP, ZIT_BMP))
        ZLOG(ZLVL_ERROR, "Falha ao carregar o QR Code da identidade\n");
      break;
    case 2:
      tab->lTitulo->SetText(kAssociarTitle2);
      break;
    case 3:
      tab->lTitulo->SetText(kAssociarTitle3);
      tab->lInfo->SetText(kAssociarInfo3);
      break;
    default:
      tab->lTitulo->SetText(kAssociarTitle4);
      tab->lInfo->SetText(kAssociarInfo4);
      break;
  }
}

void TFormMain::AtualizaCertificadostela(int step) {
  ZTRACE();
  TZeltaGUIUpdateScope update(this);
  // Any step below 1 becomes the list step 0, with StateTabAtual reset so the page is always
  // rebuilt.
  if (step < 1) {
    StateTabAtual = -1;
    ShowTab(TabCertificados);
    step = 0;
  }
  if (step > kLastCertificadosStep) step = kLastCertificadosStep;
  if (ActiveTab() != TabCertificados || step != StateTabAtual) {
    StateTabAtual = step;
    ShowTab(TabCertificados);
    SetCertificadosStep(step);
  }
  AtualizaTela();
}

void TFormMain::SetCertificadosStep(int step) {
  ZLOG(ZLVL_TRACE, "Certificados step=[%d]\n", step);
  TTabCertificados* tab = TabCertificados;
  // The wait step hides the buttons. On the done step (2) only Voltar remains, centred.
  tab->layButton->Visible = step != 1;
  if (step == 0) tab->bAvancar->Visible = true;
  if (step == 2) tab->bAvancar->Visible = false;
  if (step == 0) SetAlign(tab->bVoltar, gtlLeft);
  if (step == 2) SetAlign(tab->bVoltar, gtlCenter);
  tab->aWait->Visible = step == 1;
  tab->aWaitInfo->Visible = step == 1;
  tab->imgIconeDone->Visible = step == 2;
  tab->grdList->Visible = step == 0;
  if (step == 0) {
    tab->lTitulo->SetText(kCertificadosTitle0);
    tab->lInfo->SetText(kCertificadosInfo0);
  } else if (step == 1) {
    tab->lTitulo->SetText(kCertificadosTitle1);
    tab->lInfo->SetText(kCertificadosInfo1);
  } else {
    tab->lTitulo->SetText(kCertificadosTitle2);
    tab->lInfo->SetText(kCertificadosInfo2);
  }
}

void TFormMain::AtualizaDispositivostela(int step) {
  ZTRACE();
  TZeltaGUIUpdateScope update(this);
  // Step 0 waits for the device job and step 1 lists its result. An entry always lands on the wait
  // step.
  if (step < 1) {
    StateTabAtual = -1;
    ShowTab(TabDispositivos);
    step = 0;
  }
  if (step > kLastDispositivosStep) step = kLastDispositivosStep;
  if (ActiveTab() != TabDispositivos || step != StateTabAtual) {
    StateTabAtual = step;
    ShowTab(TabDispositivos);
    SetDispositivosStep(step);
  }
  AtualizaTela();
}

void TFormMain::SetDispositivosStep(int step) {
  ZLOG(ZLVL_TRACE, "Dispositivos step=[%d]\n", step);
  TTabDispositivos* tab = TabDispositivos;
  tab->layButton->Visible = step != 0;
  tab->aWait->Visible = step == 0;
  tab->aWaitInfo->Visible = step == 0;
  tab->grdList->Visible = step != 0;
  tab->lTitulo->SetText(kDispositivosTitle);
  tab->lInfo->SetText(step == 0 ? kDispositivosInfo0 : kDispositivosInfo1);
}

// StateTabAtual is left unchanged. The text is the client's last Request_MsgErro. With ShowVoltar
// 0 (the new-version case) the page has no way out.
void TFormMain::AtualizaErroTela(const char* MsgTile, signed char ShowVoltar) {
  ZTRACE();
  TZeltaGUIUpdateScope update(this);
  ShowTab(TabErroGeral);
  TabErroGeral->lTitulo->SetText(MsgTile);
  TFormMain_SetLabelLatin1(TabErroGeral->lInfo, mvClient ? mvClient->Conex.Request_MsgErro.Text() : "");
  SetAlign(TabErroGeral->bVoltar, gtlCenter);
  TabErroGeral->bVoltar->Visible = ShowVoltar != 0;
  AtualizaTela();
}

// A grid gets rows only while its page shows the step that lists them; every other grid is
// emptied. The grid cell file relies on this, since the lists may be replaced only while the grids
// have no rows. Each animation runs only on its page's wait step.
void TFormMain::AtualizaTela() {
  TZeltaGUIUpdateScope update(this);
  TZeltaGUITabItem* active = ActiveTab();
  const bool associar = active == TabAssociar;
  const bool certificados = active == TabCertificados;
  const bool dispositivos = active == TabDispositivos;

  TabAssociar->aWait->SetEnable(associar && StateTabAtual == 2);
  if (associar && StateTabAtual == 3)
    TabAssociar->grdList->SetRowCount(TFormMain_CertificateRows());
  else if (TabAssociar->grdList->GetRowCount() > 0)
    TabAssociar->grdList->SetRowCount(0);

  TabCertificados->aWait->SetEnable(certificados && StateTabAtual == 1);
  if (certificados && StateTabAtual == 0)
    TabCertificados->grdList->SetRowCount(TFormMain_CertificateRows());
  else if (TabCertificados->grdList->GetRowCount() > 0)
    TabCertificados->grdList->SetRowCount(0);

  TabDispositivos->aWait->SetEnable(dispositivos && StateTabAtual == 0);
  if (dispositivos && StateTabAtual == 1 && mvClient != nullptr)
    TabDispositivos->grdList->SetRowCount(static_cast<uint32_t>(mvClient->ListDispositivos.Count()));
  else if (TabDispositivos->grdList->GetRowCount() > 0)
    TabDispositivos->grdList->SetRowCount(0);

  TabVersion->aWait->SetEnable(active == TabVersion);
}

// Returns null for an index outside 0 to kStepCount - 1 or when the wizard page is missing.
TButtonTabAssociar* TFormMain::StepButton(int index) const {
  if (TabAssociar == nullptr || index < 0 || index >= TTabAssociar::kStepCount) return nullptr;
  return TabAssociar->bMenu[index];
}
