#include "TFormRequestPin.h"

#include <cstdio>
#include <cstring>

#include "ROvuraVovozav.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

const uint64_t kCountdownStepMS = 200;

// Texts of the window (ISO-8859-1).
const char kTitleText[] = "Voc\xEA recebeu uma notifica\xE7\xE3o\nem seu dispositivo m\xF3vel.";
const char kInfoText[] = "Autorize a solicita\xE7\xE3o em";

void RequestDone(void* context, TQVError result) {
  static_cast<TFormRequestPin*>(context)->CloseWithRequestResult(result);
}

void TFormRequestPin_OnClose(TZeltaGUIObject* object) {
  TFormRequestPin* form = static_cast<TFormRequestPin*>(object);
  form->EndRequestClose();
  TFormPadrao_OnClose(object);
}

TZeltaGUILabel* TextLine(TZeltaGUIObjectVisual* parent, const char* name, int32_t height, bool bold) {
  TZeltaGUILabel* label = new TZeltaGUILabel(parent);
  label->DebugMarkName = name;
  label->Align = gtlTop;
  label->Height = height;
  label->GUIFont.Size = 18;
  label->GUIFont.Style = bold ? 1u : 0u;
  label->GUIFont.ColorARGB = 0xFFFFFFFF;
  label->GUIFont.AlignVertical = 0;  // centred
  // Wrapped within the label, cut with an ellipsis when too long for it.
  label->TextWrap = gtwWordWrap;
  return label;
}

}  // namespace

TFormRequestPin::TFormRequestPin(ROvuraVovozav* client)
    : Request(client),
      NeedClose(false),
      CountdownSeconds(0),
      layInfo(nullptr),
      lTitulo(nullptr),
      lInfoPush(nullptr),
      lInfoPushTime(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormRequestPin");
  DebugMarkName = "TFormRequestPin";
  Width = 600;
  Height = 240;
  OnClose = TFormRequestPin_OnClose;
  if (FormHeader) {
    // The title bar's picture is the whole window; its close button stays.
    FormHeader->Height = 240;
    if (FormHeader->imgBackGround &&
        !FormHeader->imgBackGround->LoadFromResource("bkgFormRequestPin", static_cast<int>(ConfNameApp.APP_COD_CLIENTE),
                                                     ZIT_PNG))
      ZLOG(ZLVL_ERROR, "Falha ao carregar bkgFormRequestPin\n");
    if (FormHeader->imgLogo) FormHeader->imgLogo->Visible = false;
    if (FormHeader->lVersion) FormHeader->lVersion->Visible = false;
  }
  layInfo = new TZeltaGUIObjectLayout(this);
  layInfo->DebugMarkName = "layInfo";
  layInfo->Align = gtlContent;
  layInfo->MarginLeft = 190;
  layInfo->MarginTop = 60;
  layInfo->MarginBottom = 40;
  lTitulo = TextLine(layInfo, "lTitulo", 70, false);
  lTitulo->SetText(kTitleText);
  lInfoPush = TextLine(layInfo, "lInfoPush", 30, true);
  lInfoPush->SetText(kInfoText);
  lInfoPushTime = TextLine(layInfo, "lInfoPushTime", 30, true);
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormRequestPin");
}

TFormRequestPin::~TFormRequestPin() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", "~TFormRequestPin", static_cast<void*>(this));
  // AbreForm has waited for the request thread; this covers an owner that never let it finish.
  // The thread's last act may be a call into this form, so it ends while the form is whole.
  EndRequestClose();
  Request.StopRequest();
  Request.SetOnDone(nullptr, nullptr);
}

void TFormRequestPin::CloseWithRequestResult(TQVError result) {
  TZeltaMutexGuard guard(MutexRequestClose);
  // Before the window is shown a Close would be lost: the countdown's first pass closes it then.
  if (!NeedClose.load() || !FormInExecute.load()) return;
  NeedClose = false;
  ZLOG(ZLVL_INFO, "Fechando a janela com o resultado da solicitacao, resultRequest=[%d]\n", static_cast<int>(result));
  Close(result);
}

void TFormRequestPin::EndRequestClose() {
  TZeltaMutexGuard guard(MutexRequestClose);
  NeedClose = false;
}

TQVError TFormRequestPin::AbreForm(TMVProviderKey* providerKey, const char* CertificateSN,
                                   TZeltaCertificate* CertificateKey) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TQVError result = Request.RequestCode(providerKey, CertificateSN, CertificateKey);
  if (result != QVERR_SUCCESS) return result;
  NeedClose = true;
  Request.SetOnDone(RequestDone, this);
  result = Request.StartRequest();
  if (result != QVERR_SUCCESS) {
    EndRequestClose();
    return result;
  }
  // The window never shows time the code no longer has.
  CountdownSeconds = Request.AnswerSeconds();
  result = ShowModal();
  EndRequestClose();
  // The request thread ends before the window may go.
  Request.StopRequest();
  Request.SetOnDone(nullptr, nullptr);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, static_cast<int>(result));
  return result;
}

bool TFormRequestPin::OnExecuteLoop() {
  ZTRACE();
  TZeltaTimeOut timer;
  timer.SetStart();
  const uint64_t limitMS = Request.AnswerLimitMS();
  char shown[16] = "";
  while (MainLoopInExecute() && timer.WhatTimeMS() < limitMS) {
    // An answer that came before the window was shown closes it now.
    if (Request.IsDone()) {
      CloseWithRequestResult(Request.Result());
      break;
    }
    const uint64_t left = CountdownSeconds - timer.WhatTimeMS() / 1000u;
    char text[16];
    snprintf(text, sizeof(text), "%02u:%02u", static_cast<unsigned>(left / 60u), static_cast<unsigned>(left % 60u));
    if (strcmp(text, shown) != 0) {
      BeginUpdate();
      lInfoPushTime->SetText(text);
      EndUpdate();
      memcpy(shown, text, sizeof(shown));
    }
    QVRP.Delay_Ms(kCountdownStepMS);
  }
  // When the time ran out the form still executes: the worker closes it with 18.
  return true;
}
