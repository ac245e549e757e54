// The title bar: its pictures, version text and close button, the window drag and the close.
#include "TZeltaGUIFormHeader.h"

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"
#include "TZeltaRotPadroes.h"

TZeltaGUIFormHeader::TZeltaGUIFormHeader(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent),
      imgBackGround(nullptr),
      imgLogo(nullptr),
      lVersion(nullptr),
      bClose(nullptr),
      DragTop(0),
      DragLeft(0) {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  // MovePress finds the header by this class code on the background's parent.
  TypeClass = GTC_ZeltaGUIFormHeader;
  DebugMarkName = "TZeltaGUIFormHeader";
  // The header is docked at the top and 40 pixels high unless CreateFormHeader changes that.
  Align = gtlTop;
  Height = 40;

  // The background fills the header and takes the drag. The other children are created on the
  // background, not on the header, so the background's parent is always the header.
  imgBackGround = new TZeltaGUIImage(this);
  imgBackGround->DebugMarkName = "TZeltaGUIFormHeader.imgBackGround";
  imgBackGround->Align = gtlClient;
  imgBackGround->MouseEnabled = true;
  imgBackGround->OnMouseMovePress = TZeltaGUIFormHeader_MovePress;
  imgBackGround->LoadFromResource("bkgHeader", 0, ZIT_PNG);

  // The logo is docked left, 150 wide, inset by its margins.
  imgLogo = new TZeltaGUIImage(imgBackGround);
  imgLogo->DebugMarkName = "TZeltaGUIFormHeader.imgLogo";
  imgLogo->Align = gtlLeft;
  imgLogo->Width = 150;
  imgLogo->MarginLeft = 10;
  imgLogo->MarginTop = 10;
  imgLogo->MarginBottom = 8;
  imgLogo->LoadFromResource("imgLogo", 0, ZIT_PNG);

  // The version label sits bottom-right, 200 by 15, and shows the product version in a 9-point
  // font.
  lVersion = new TZeltaGUILabel(imgBackGround);
  lVersion->DebugMarkName = "TZeltaGUIFormHeader.lVersion";
  lVersion->Align = gtlRightBottom;
  lVersion->Width = 200;
  lVersion->Height = 15;
  lVersion->MarginRight = 4;
  lVersion->MarginBottom = 2;
  lVersion->GUIFont.Name = "Arial";
  lVersion->GUIFont.Size = 9;
  lVersion->GUIFont.Style = 1;
  lVersion->GUIFont.AlignHorizontal = 2;
  lVersion->GUIFont.AlignVertical = 2;
  lVersion->SetText(QVRP.myAPP_ProductVersion);

  // The close button is 40 by 40 at top right. SetGroup gives it the "BtnWindowClose" Normal and
  // Over pictures, so it changes on hover.
  bClose = new TZeltaGUIButton(imgBackGround);
  bClose->DebugMarkName = "TZeltaGUIFormHeader.bClose";
  bClose->Align = gtlRightTop;
  bClose->Width = 40;
  bClose->Height = 40;
  bClose->OnMousePress = TZeltaGUIFormHeader_ClosePress;
  bClose->SetGroup("BtnWindowClose");
  // The close picture no longer takes the button's fill and border.
  bClose->btnImg->ParentColor = false;
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUIFormHeader::~TZeltaGUIFormHeader() = default;

void TZeltaGUIFormHeader_MovePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam) {
  // A non-visual sender gives no form, and the handler then only logs.
  TZeltaGUIObjectVisual* background =
      ZeltaGUIObject && ZeltaGUIObject->IsVisual ? static_cast<TZeltaGUIObjectVisual*>(ZeltaGUIObject) : nullptr;
  TZeltaGUIForm* form = background ? background->ParentForm : nullptr;
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p] ParentForm=[%p] MouseEvent=[%p]>\n", __func__,
       static_cast<void*>(ZeltaGUIObject), static_cast<void*>(form), static_cast<void*>(MouseParam));
  // The drag start is kept on the header, found as the background's parent, so it lasts between
  // the events of one drag.
  TZeltaGUIObjectVisual* parent = background ? background->Parent : nullptr;
  TZeltaGUIFormHeader* header =
      parent && parent->TypeClass == GTC_ZeltaGUIFormHeader ? static_cast<TZeltaGUIFormHeader*>(parent) : nullptr;
  if (!MouseParam || !form || !header) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ParentForm=[%p] MouseEvent=[%p] ParentFormHeader=[%p]\n",
         static_cast<void*>(form), static_cast<void*>(MouseParam), static_cast<void*>(header));
    return;
  }
  // The first event of a drag notes the window's position; later events move it by the pointer's
  // screen movement since the press.
  TZeltaGUIForm_DragWindow(form, MouseParam, &header->DragTop, &header->DragLeft);
}

void TZeltaGUIFormHeader_ClosePress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam) {
  // The form comes from the button itself, so any object of a form can carry this handler.
  TZeltaGUIForm* form = ZeltaGUIObject ? ZeltaGUIObject->ParentForm : nullptr;
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p] event=[%p] ParentForm=[%p]>\n", __func__,
       static_cast<void*>(ZeltaGUIObject), static_cast<void*>(MouseParam), static_cast<void*>(form));
  if (!form) {
    ZLOG(ZLVL_ERROR, "ParentForm nao foi definida\n");
    return;
  }
  ZLOG(ZLVL_INFO_GUI, "Cliente Fechou a janela pela %s\n", "TZeltaGUIFormHeader_ClosePress");
  // Only the first Close of a showing fixes the result, so a later close keeps the user's result.
  form->Close(QVERR_CLOSED_BY_USER);
}

TZeltaGUIFormHeader* TZeltaGUIForm::CreateFormHeader(int HeaderHeight, bool ShowVersion) {
  ZTRACE();
  TZeltaGUIFormHeader* header = new TZeltaGUIFormHeader(this);
  // A negative height makes the header fill the whole form (gtlClient) instead of a top band. For
  // example, CreateFormHeader(-1, true) gives a full-form header, and a height of 0 gives a
  // zero-high one.
  if (HeaderHeight < 0)
    header->Align = gtlClient;
  else
    header->Height = HeaderHeight;
  // ShowVersion false hides the whole header, not only the version label.
  if (!ShowVersion) header->Visible = false;
  return header;
}
