/*
 * Builds a home page tile: a bordered, 250-pixel-wide box with a picture over a bold title and an
 * information line. The tile is highlighted while the pointer is over it. Focus takes every look
 * change from one of two fixed tables and picks the picture from a pair chosen by position. The
 * mouse entry and leave handler calls Focus inside an update scope, and only when the state
 * actually changes.
 */
#include "TButtonTabHome.h"

#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"

namespace {

const char kIconPictures[] = "imgTabHomeIcones";

struct HomeButtonLook {
  uint32_t TitleColour;
  int32_t IconMarginSides;
  int32_t IconMarginTopBottom;
  uint8_t IconOffset;  // added to IconIndex
};
// For position 2, IconIndex is 4: the normal look shows picture 4 with margins of 30 and 20, and
// the highlighted look shows picture 5 with margins of 25 and 15.
const HomeButtonLook kNormalLook = {kTabPageTextGrey, 30, 20, 0};
// The picture grows by 5 pixels on each side.
const HomeButtonLook kHighlightedLook = {kTabPageTextBlue, 25, 15, 1};

}  // namespace

TButtonTabHome::TButtonTabHome(TZeltaGUIObjectVisual* parent, uint8_t position)
    : TZeltaGUIBox(parent),
      imgIcone(nullptr),
      lInfo(nullptr),
      lTitulo(nullptr),
      IconIndex(static_cast<uint8_t>(2 * position)),
      IsFocused(false) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s position=[%d]>\n", "TButtonTabHome", static_cast<int>(position));
  DebugMarkName = "TButtonTabHome";
  Width = 250;
  Border.Kind = 1;
  Border.ColorARGB = 0xFFDDDDDD;
  Border.Radius = 5;
  MouseEnabled = true;
  Cursor = gcrPointingHand;
  OnMouseMoveEntry = TButtonTabHome_OnMouseEntryLeave;
  OnMouseMoveLeave = TButtonTabHome_OnMouseEntryLeave;

  imgIcone = new TZeltaGUIImage(this);
  imgIcone->DebugMarkName = "TButtonTabHome.imgIcone";
  imgIcone->Align = gtlClient;
  imgIcone->WrapMode = TWM_Square;
  imgIcone->MouseEnabled = false;

  lInfo = new TZeltaGUILabel(this);
  lInfo->DebugMarkName = "TButtonTabHome.lInfo";
  lInfo->Align = gtlBottom;
  lInfo->Height = 50;
  lInfo->GUIFont.Size = 14;
  lInfo->GUIFont.ColorARGB = kTabPageTextGrey;
  lInfo->GUIFont.AlignVertical = 1;  // top
  lInfo->MarginLeft = 10;
  lInfo->MarginRight = 10;
  lInfo->MouseEnabled = false;

  lTitulo = new TZeltaGUILabel(this);
  lTitulo->DebugMarkName = "TButtonTabHome.lTitulo";
  lTitulo->Align = gtlBottom;
  lTitulo->Height = 49;
  lTitulo->GUIFont.Size = 24;
  lTitulo->GUIFont.Style = 1;  // bold
  lTitulo->GUIFont.ColorARGB = kTabPageTextGrey;
  lTitulo->MouseEnabled = false;

  // The normal look, applied as a change from the highlighted one.
  IsFocused = true;
  // Without the forced true, this call would return early because IsFocused starts false, and the
  // tile would never get its margins or a picture.
  Focus(false);
  ZLOG(ZLVL_TRACE, "</%s>\n", "TButtonTabHome");
}

TButtonTabHome::~TButtonTabHome() = default;

bool TButtonTabHome::Focus(bool SetFocus) {
  ZTRACE();
  // An unchanged state reloads nothing and returns true, so repeated entry or leave events cost no
  // picture load.
  if (SetFocus == IsFocused) return true;
  IsFocused = SetFocus;
  const HomeButtonLook& look = SetFocus ? kHighlightedLook : kNormalLook;
  lTitulo->GUIFont.ColorARGB = look.TitleColour;
  imgIcone->MarginLeft = look.IconMarginSides;
  imgIcone->MarginRight = look.IconMarginSides;
  imgIcone->MarginTop = look.IconMarginTopBottom;
  imgIcone->MarginBottom = look.IconMarginTopBottom;
  const int index = IconIndex + look.IconOffset;
  bool loaded = imgIcone->LoadFromResource(kIconPictures, index, ZIT_PNG);
  if (!loaded) ZLOG(ZLVL_ERROR, "Falha ao carregar %s, index=[%d]\n", kIconPictures, index);
  return loaded;
}

void TButtonTabHome_OnMouseEntryLeave(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam) {
  ZTRACE();
  TButtonTabHome* button = dynamic_cast<TButtonTabHome*>(ZeltaGUIObject);
  // The cast rejects any object of another class that is wired to this handler. A button without a
  // parent form is not changed either.
  if (!button || !button->ParentForm || !MouseParam) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaGUIObject=[%p] MouseParam=[%p]\n", static_cast<void*>(ZeltaGUIObject),
         static_cast<void*>(MouseParam));
    return;
  }
  const bool entering = MouseParam->Event == gmeEntry;
  // An event that matches the current state, such as an entry while already highlighted, is
  // dropped before an update scope is opened.
  if (entering == button->IsFocused) return;
  TZeltaGUIUpdateScope update(button);
  button->Focus(entering);
}
