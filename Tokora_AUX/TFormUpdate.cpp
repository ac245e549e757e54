// TFormUpdate: construction, the opening and the two callbacks of the window.
#include "TFormUpdate.h"

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIProgressBar.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

const uint32_t kTextColour = 0xFF777777;
const char kWindowKind[] = "Atualiza\xE7\xE3o";

TZeltaGUIObjectLayout* NewLayout(TZeltaGUIObjectVisual* parent, const char* name, TZeltaGUIAlignLayout align) {
  TZeltaGUIObjectLayout* layout = new TZeltaGUIObjectLayout(parent);
  layout->DebugMarkName = name;
  layout->Align = align;
  return layout;
}

TZeltaGUILabel* NewText(TZeltaGUIObjectVisual* parent, const char* name, TZeltaGUIAlignLayout align, uint32_t size,
                        bool bold) {
  TZeltaGUILabel* label = new TZeltaGUILabel(parent);
  label->DebugMarkName = name;
  label->Align = align;
  label->GUIFont.Size = size;
  label->GUIFont.Style = bold ? 1u : 0u;
  label->GUIFont.ColorARGB = kTextColour;
  return label;
}

}  // namespace

TFormUpdate::TFormUpdate()
    : layProgress(nullptr),
      layClient(nullptr),
      layButton(nullptr),
      imgIcon(nullptr),
      lTitle(nullptr),
      lMessage(nullptr),
      pbDownload(nullptr),
      aWait(nullptr),
      bAction(nullptr),
      Engine(mvClient),
      UpdateState(US_UpdateAvailable),
      bActionForExec(UA_None),
      NoVersionFound(false),
      RetryAsUpdate(false),
      DownloadSize(0),
      PercentShown(-1) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormUpdate");
  DebugMarkName = "FormUpdate";
  TFormPadrao_SetWindowTitle(this, kWindowKind);
  // A dialog of the program that signs: window managers keep it over that program, off the task bar.
  WindowType = wtDialog;
  OnClose = TFormUpdate_OnDestroy;

  // Both bottom layouts stack in the order made: the button row lowest.
  layButton = NewLayout(this, "FormUpdate.layButton", gtlBottom);
  layButton->Height = 30;
  layButton->MarginTop = 10;
  layButton->MarginBottom = 10;
  bAction = new TZeltaGUIButton(layButton);
  bAction->DebugMarkName = "FormUpdate.bAction";
  bAction->Align = gtlCenter;
  bAction->Width = 150;
  bAction->Height = 30;
  bAction->OnMousePress = TFormUpdate_bActionOnMousePress;
  // Named so that the button's text can be found in the window's object list.
  if (bAction->lInfoButton) bAction->lInfoButton->DebugMarkName = "FormUpdate.bAction.lInfoButton";

  layProgress = NewLayout(this, "FormUpdate.layProgress", gtlBottom);
  layProgress->Height = 130;
  layProgress->MarginTop = 10;
  pbDownload = new TZeltaGUIProgressBar(layProgress);
  pbDownload->DebugMarkName = "FormUpdate.pbDownload";
  pbDownload->Align = gtlCenter;
  pbDownload->Width = 740;
  pbDownload->Height = 34;
  if (pbDownload->lProgress) pbDownload->lProgress->DebugMarkName = "FormUpdate.pbDownload.lProgress";
  aWait = new TZeltaGUIWaitAnimation(layProgress);
  aWait->DebugMarkName = "FormUpdate.aWait";
  aWait->Align = gtlClient;
  aWait->MarginTop = 10;
  aWait->MarginBottom = 10;

  layClient = NewLayout(this, "FormUpdate.layClient", gtlClient);
  layClient->MarginTop = 10;
  imgIcon = new TZeltaGUIImage(layClient);
  imgIcon->DebugMarkName = "FormUpdate.imgIcon";
  imgIcon->Align = gtlTop;
  imgIcon->Height = 80;
  imgIcon->MarginBottom = 10;
  imgIcon->WrapMode = TWM_Square;
  lTitle = NewText(layClient, "FormUpdate.lTitle", gtlTop, 24, true);
  lTitle->Height = 50;
  lTitle->MarginBottom = 10;
  lMessage = NewText(layClient, "FormUpdate.lMessage", gtlClient, 14, false);
  lMessage->GUIFont.AlignVertical = 1;  // top
  // Messages from outside: wrapped within the label, cut with an ellipsis when too long.
  lMessage->TextWrap = gtwWordWrap;

  Engine.SetProgress(TFormUpdate_ExecuteDownloadProgress, this);
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormUpdate");
}

TFormUpdate::~TFormUpdate() { ZTRACE(); }

TQVError TFormUpdate::AbreForm() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s mvClient=[%p] DebugMarkName=[%s]>\n", __func__, static_cast<void*>(mvClient), DebugMarkName);
  TQVError result = QVERR_FAILURE;
  if (mvClient == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
  } else {
    // The version check reports to nobody: this window asks on its own worker.
    mvClient->SetFuncUpdateState(nullptr, nullptr);
    mvClient->Identify.Update();
    SetNewState(US_Verifying);
    result = ShowModal();
  }
  ZLOG(ZLVL_TRACE, "</%s DebugMarkName=[%s]>\n", __func__, DebugMarkName);
  return result;
}

void TFormUpdate_bActionOnMousePress(TZeltaGUIObject* object, TZeltaGUIMouseParam*) {
  ZTRACE();
  TFormUpdate* form = object ? static_cast<TFormUpdate*>(object->ParentForm) : nullptr;
  if (form == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FormUpdate=[%p]\n", static_cast<void*>(form));
    return;
  }
  // Each press moves only from the state its button was shown in, so a second press, or one that
  // meets the worker's own change, changes nothing.
  const uint32_t action = form->bActionForExec.load();
  bool changed = false;
  switch (action) {
    case UA_CheckAndDownload:
      changed = form->ChangeState(US_UpdateAvailable, US_CheckAndDownload) ||
                form->ChangeState(US_Error, US_CheckAndDownload);
      break;
    case UA_BackToOffer: changed = form->ChangeState(US_Error, US_UpdateAvailable); break;
    default: ZLOG(ZLVL_ERROR, "bActionForExec=[%d] n\xE3o implementado\n", static_cast<int>(action)); return;
  }
  if (!changed) ZLOG(ZLVL_INFO, "bActionForExec=[%d] ignorado, UpdateState=[%d]\n", static_cast<int>(action),
                     static_cast<int>(form->UpdateState.load()));
}

void TFormUpdate_OnDestroy(TZeltaGUIObject* object) {
  ZTRACE();
  TFormUpdate* form = static_cast<TFormUpdate*>(object);
  ZLOG(ZLVL_TRACE, "<%s ZeltaGUIObject=[%p] FormUpdate=[%p]>\n", __func__, static_cast<void*>(object),
       static_cast<void*>(form));
  if (form == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, FormUpdate=[%p]\n", static_cast<void*>(form));
    return;
  }
  // The worker waits for work, is in a transfer or waits for the installer's start: it wakes, or
  // the engine's step ends.
  form->StopWork();
}
