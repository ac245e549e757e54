#include "TFormMessageError.h"

#include "TAuxClippedLabel.h"
#include "TAuxWindowText.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaMemory.h"

namespace {

const char kUndefinedText[] = "N\xE3o Definida";
// What the labels can show: the title one line, the message a few.
const size_t kTitleLines = 1, kTitleBytes = 120;
const size_t kInfoLines = 8, kInfoBytes = 1000;

void ShowText(TZeltaGUILabel* label, const char* utf8Text, size_t maxLines, size_t maxBytes) {
  if (!utf8Text) {
    label->SetText(kUndefinedText);
    return;
  }
  TZeltaMemory text;
  if (!TAuxWindowText_Prepare(utf8Text, maxLines, maxBytes, &text)) {
    ZLOG(ZLVL_ERROR, "Falha ao converter o texto, DebugMarkName=[%s]\n", label->DebugMarkName);
    label->SetText(kUndefinedText);
    return;
  }
  label->SetText(text.Text());
}

}  // namespace

TFormMessageError::TFormMessageError() : layInfo(nullptr), lTitulo(nullptr), lInfo(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormMessageError");
  DebugMarkName = "TFormMessageError";
  Position = 1;
  Width = 600;
  Height = 240;
  if (FormHeader) {
    FormHeader->Height = 240;
    if (FormHeader->imgBackGround &&
        !FormHeader->imgBackGround->LoadFromResource("bkgFormMessageError",
                                                     static_cast<int>(ConfNameApp.APP_COD_CLIENTE), ZIT_PNG))
      ZLOG(ZLVL_ERROR, "Falha ao carregar bkgFormMessageError\n");
    if (FormHeader->imgLogo) FormHeader->imgLogo->Visible = false;
    if (FormHeader->lVersion) FormHeader->lVersion->Visible = false;
  }
  layInfo = new TZeltaGUIObjectLayout(this);
  layInfo->DebugMarkName = "layInfo";
  layInfo->Align = gtlContent;
  layInfo->MarginLeft = 170;
  layInfo->MarginTop = 60;
  layInfo->MarginBottom = 40;
  lTitulo = new TAuxClippedLabel(layInfo);
  lTitulo->DebugMarkName = "lTitulo";
  lTitulo->Align = gtlTop;
  lTitulo->Height = 60;
  lTitulo->GUIFont.Size = 24;
  lTitulo->GUIFont.Style = 1;
  lTitulo->GUIFont.ColorARGB = 0xFF777777;
  lTitulo->GUIFont.AlignVertical = 0;  // centred
  lInfo = new TAuxClippedLabel(layInfo);
  lInfo->DebugMarkName = "lInfo";
  lInfo->Align = gtlClient;
  lInfo->GUIFont.Size = 16;
  lInfo->GUIFont.Style = 0;
  lInfo->GUIFont.ColorARGB = 0xFF777777;
  lInfo->GUIFont.AlignVertical = 0;
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormMessageError");
}

TFormMessageError::~TFormMessageError() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", "~TFormMessageError", static_cast<void*>(this));
  ZLOG(ZLVL_TRACE, "</%s>\n", "~TFormMessageError");
}

TQVError TFormMessageError::AbreForm(int ShowButtonUpdate, const char* TituloError, const char* InfoError) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s ShowButtonUpdate=[%d] setTituloError=[%p] setInfoError=[%p]>\n", __func__, ShowButtonUpdate,
       static_cast<const void*>(TituloError), static_cast<const void*>(InfoError));
  ShowText(lTitulo, TituloError, kTitleLines, kTitleBytes);
  ShowText(lInfo, InfoError, kInfoLines, kInfoBytes);
  TQVError result = ShowModal();
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, static_cast<int>(result));
  return result;
}
