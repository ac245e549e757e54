#include "TFormRequestPin.h"

#include <chrono>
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

const uint64_t kTickMS = 1000;

// Texts of the window (ISO-8859-1).
const char kTitleText[] = "Voc\xEA recebeu uma notifica\xE7\xE3o\nem seu dispositivo m\xF3vel.";
const char kInfoText[] = "Autorize a solicita\xE7\xE3o em";
const char kWindowKind[] = "Aprova\xE7\xE3o";

// On the request thread: the window closes with the request's result, and the countdown, which
// may be asleep before the window is even shown, looks at it.
void RequestDone(void* context, TQVError result) {
  TFormRequestPin* form = static_cast<TFormRequestPin*>(context);
  form->CloseWithResult(result);
  form->WakeCountdown();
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
      lInfoPushTime(nullptr),
      ShownTime(),
      CountdownWoken(false) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormRequestPin");
  DebugMarkName = "TFormRequestPin";
  TFormPadrao_SetWindowTitle(this, kWindowKind);
  // A dialog of the program that signs: window managers keep it over that program, off the task bar.
  WindowType = wtDialog;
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
  // AbreForm has joined the request thread; this covers an owner that never let it finish. The
  // thread's last act may be a call into this form, so it is joined while the form is whole.
  EndRequestClose();
  Request.StopRequest();
  Request.SetOnDone(nullptr, nullptr);
}

void TFormRequestPin::CloseWithResult(TQVError result) {
  TZeltaMutexGuard guard(MutexRequestClose);
  // Before the window is shown a Close would be lost: the countdown's first pass closes it then.
  if (!NeedClose.load() || !FormInExecute.load()) return;
  NeedClose = false;
  ZLOG(ZLVL_INFO, "Fechando a janela com o resultado da solicitacao, resultRequest=[%d]\n", static_cast<int>(result));
  Close(result);
}

void TFormRequestPin::EndRequestClose() {
  {
    TZeltaMutexGuard guard(MutexRequestClose);
    NeedClose = false;
  }
  Request.CancelRequest();
  WakeCountdown();
}

void TFormRequestPin::WakeCountdown() {
  {
    std::lock_guard<std::mutex> guard(CountdownLock);
    CountdownWoken = true;
  }
  CountdownWake.notify_all();
}

void TFormRequestPin::WaitTick(uint64_t milliseconds) {
  std::unique_lock<std::mutex> guard(CountdownLock);
  CountdownWake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return CountdownWoken; });
  CountdownWoken = false;
}

void TFormRequestPin::ShowRemaining(uint64_t seconds) {
  char text[16];
  snprintf(text, sizeof(text), "%02u:%02u", static_cast<unsigned>(seconds / 60u), static_cast<unsigned>(seconds % 60u));
  if (strcmp(text, ShownTime) == 0) return;
  // The outermost EndUpdate paints: the text is on the screen when it returns.
  {
    TZeltaGUIUpdateScope update(this);
    lInfoPushTime->SetText(text);
  }
  memcpy(ShownTime, text, sizeof(ShownTime));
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
    Request.SetOnDone(nullptr, nullptr);
    return result;
  }
  // The window never shows time the code no longer has.
  CountdownSeconds = Request.AnswerSeconds();
  ShownTime[0] = '\0';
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
  while (MainLoopInExecute()) {
    // An answer that came before the window was shown closes it now.
    if (Request.IsDone()) {
      CloseWithResult(Request.Result());
      break;
    }
    const uint64_t elapsed = timer.WhatTimeMS();
    if (elapsed >= limitMS) {
      // The last frame shows that no time is left; then the window ends as expired.
      ShowRemaining(0);
      ZLOG(ZLVL_INFO, "Tempo para autorizar esgotado, TimeLimitMS=[%llu]\n", static_cast<unsigned long long>(limitMS));
      CloseWithResult(QVERR_EXPIRED);
      break;
    }
    const uint64_t passed = elapsed / kTickMS;
    ShowRemaining(passed < CountdownSeconds ? CountdownSeconds - passed : 0);
    const uint64_t nextTick = (passed + 1) * kTickMS;
    WaitTick((nextTick < limitMS ? nextTick : limitMS) - elapsed);
  }
  return true;
}
