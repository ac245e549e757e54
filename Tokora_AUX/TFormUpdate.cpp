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
#include "TZeltaRotPadroes.h"

namespace {

const uint32_t kTextColour = 0xFF777777;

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
      NoVersionFound(false),
      DownloadSize(0),
      RetryAsUpdate(false),
      UpdateState(US_UpdateAvailable),
      bActionForExec(0),
      DeleteDownload(false),
      DownloadHeld(0),
      PercentShown(-1) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormUpdate");
  DebugMarkName = "FormUpdate";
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

  if (!QVRP.GetPathSystemTemp(&PathTemp)) ZLOG(ZLVL_ERROR, "Falha ao obter a pasta temporaria\n");
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormUpdate");
}

TFormUpdate::~TFormUpdate() {
  ZTRACE();
  FileDownload.Close();
}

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
  const uint32_t action = form->bActionForExec.load();
  switch (action) {
    case 1: form->SetNewState(US_CheckAndDownload); break;
    case 2: form->SetNewState(US_UpdateAvailable); break;
    default: ZLOG(ZLVL_ERROR, "bActionForExec=[%d] n\xE3o implementado\n", static_cast<int>(action)); break;
  }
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
  // The worker waits for work or is in a transfer: it wakes, or the transfer's checks stop it.
  form->semExecuteAction.Unlock();
}
