#include "TFormMessageError.h"

#include "TAuxWindowText.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaMemory.h"

namespace {

const char kUndefinedText[] = "N\xE3o Definida";
const char kWindowKind[] = "Erro";
// How much of a text from outside reaches the labels, which wrap it and end what they cannot show
// with an ellipsis: enough to fill them, bounded so that no caller makes the window render
// without end.
const size_t kTitleLines = 1, kTitleBytes = 400;
const size_t kInfoLines = 64, kInfoBytes = 4000;
// The window grows for a message of up to this many lines; a longer one is cut there.
const uint32_t kInfoShownLines = 8;
const int32_t kFormHeight = 240;
const int32_t kInfoLeft = 170, kInfoTop = 60, kInfoBottom = 40, kTitleHeight = 60;
// Wrapped lines keep off the window's right edge.
const int32_t kInfoRight = 20;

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
  TFormPadrao_SetWindowTitle(this, kWindowKind);
  // A dialog of the program that signs: window managers keep it over that program, off the task bar.
  WindowType = wtDialog;
  Position = 1;
  Width = 600;
  Height = kFormHeight;
  if (FormHeader) {
    FormHeader->Height = kFormHeight;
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
  layInfo->MarginLeft = kInfoLeft;
  layInfo->MarginTop = kInfoTop;
  layInfo->MarginBottom = kInfoBottom;
  layInfo->MarginRight = kInfoRight;
  lTitulo = new TZeltaGUILabel(layInfo);
  lTitulo->DebugMarkName = "lTitulo";
  lTitulo->Align = gtlTop;
  lTitulo->Height = kTitleHeight;
  lTitulo->GUIFont.Size = 24;
  lTitulo->GUIFont.Style = 1;
  lTitulo->GUIFont.ColorARGB = 0xFF777777;
  lTitulo->GUIFont.AlignVertical = 0;  // centred
  lTitulo->TextWrap = gtwWordWrap;
  lInfo = new TZeltaGUILabel(layInfo);
  lInfo->DebugMarkName = "lInfo";
  lInfo->Align = gtlClient;
  lInfo->GUIFont.Size = 16;
  lInfo->GUIFont.Style = 0;
  lInfo->GUIFont.ColorARGB = 0xFF777777;
  lInfo->GUIFont.AlignVertical = 0;
  lInfo->TextWrap = gtwWordWrap;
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
  FitHeightToMessage();
  TQVError result = ShowModal();
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, static_cast<int>(result));
  return result;
}

void TFormMessageError::FitHeightToMessage() {
  // The message's room: the window less the text area's margins and the title.
  const int32_t width = Width - kInfoLeft - kInfoRight;
  const int32_t room = kFormHeight - kInfoTop - kInfoBottom - kTitleHeight;
  const int32_t needed = lInfo->MeasureTextHeight(width, kInfoShownLines);
  // The branded picture keeps its size at the top (stretched, its round emblem would not be);
  // below it the window is filled with the colour of the picture's bottom edge.
  Height = kFormHeight + (needed > room ? needed - room : 0);
  if (Height > kFormHeight && FormHeader && FormHeader->imgBackGround) {
    const TZeltaImage& picture = FormHeader->imgBackGround->ZeltaImage;
    if (picture.ImageFormat == ZIF_RGBA && picture.Width > 0 && picture.Height > 0 &&
        picture.Bitmap.Count() >= static_cast<uint64_t>(picture.Width) * picture.Height * 4) {
      const uint8_t* pixel =
          picture.Bitmap.FileData + ((static_cast<uint64_t>(picture.Height) - 1) * picture.Width + picture.Width / 2) * 4;
      Fill.ColorARGB = 0xFF000000u | (static_cast<uint32_t>(pixel[0]) << 16) | (static_cast<uint32_t>(pixel[1]) << 8) | pixel[2];
    }
  }
  ZLOG(ZLVL_TRACE, "Janela de erro: Height=[%d] mensagem=[%d] pixels\n", Height, needed);
}
