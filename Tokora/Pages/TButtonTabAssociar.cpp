/*
 * Builds a wizard step's button as a 100-pixel top-aligned box with three children placed by
 * alignment: a 3-pixel line on the right, the picture filling the rest inside its margins, and the
 * name along the bottom. The constructor loads no picture, so the button shows none until the
 * first Focus call. Focus then switches the box's and the line's fill, the name's colour and the
 * picture between its two variants.
 */
#include "TButtonTabAssociar.h"

#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"

namespace {

const char kIconPictures[] = "imgButtonTabAssociar";
const uint32_t kFillOff = 0;
const uint32_t kFillSolid = 1;

}  // namespace

TButtonTabAssociar::TButtonTabAssociar(TZeltaGUIObjectVisual* parent, uint8_t position)
    : TZeltaGUIBox(parent),
      bLine(nullptr),
      imgIcone(nullptr),
      lTitulo(nullptr),
      IconIndex(static_cast<uint8_t>(2 * position)) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s position=[%d]>\n", "TButtonTabAssociar", static_cast<int>(position));
  DebugMarkName = "TButtonTabAssociar";
  Align = gtlTop;
  Height = 100;
  // The light blue is set once and kept while the fill is off, so Focus only has to switch Kind.
  Fill.ColorARGB = 0xFFF0FAFF;
  Fill.Kind = kFillOff;

  bLine = new TZeltaGUIBox(this);
  bLine->DebugMarkName = "TButtonTabAssociar.bLine";
  bLine->Align = gtlRight;
  bLine->Width = 3;
  bLine->Fill.ColorARGB = kTabPageTextBlue;
  bLine->Fill.Kind = kFillOff;

  imgIcone = new TZeltaGUIImage(this);
  imgIcone->DebugMarkName = "TButtonTabAssociar.imgIcone";
  imgIcone->Align = gtlClient;
  imgIcone->WrapMode = TWM_Square;
  imgIcone->MarginLeft = 20;
  imgIcone->MarginRight = 20;
  imgIcone->MarginTop = 10;
  imgIcone->MarginBottom = 10;
  imgIcone->MouseEnabled = false;

  lTitulo = new TZeltaGUILabel(this);
  lTitulo->DebugMarkName = "TButtonTabAssociar.lTitulo";
  lTitulo->Align = gtlBottom;
  lTitulo->Height = 25;
  lTitulo->MarginBottom = 5;
  lTitulo->GUIFont.Size = 20;
  lTitulo->GUIFont.ColorARGB = kTabPageTextGrey;
  lTitulo->MouseEnabled = false;
  ZLOG(ZLVL_TRACE, "</%s>\n", "TButtonTabAssociar");
}

TButtonTabAssociar::~TButtonTabAssociar() = default;

bool TButtonTabAssociar::Focus(bool SetFocus) {
  ZTRACE();
  const uint32_t fill = SetFocus ? kFillSolid : kFillOff;
  Fill.Kind = fill;
  bLine->Fill.Kind = fill;
  lTitulo->GUIFont.ColorARGB = SetFocus ? kTabPageTextBlue : kTabPageTextGrey;
  // The picture is loaded again on every call, even when the focus has not changed. A failed load
  // still leaves the colour and fill changes applied, and the call returns false.
  const int index = IconIndex + (SetFocus ? 1 : 0);
  bool loaded = imgIcone->LoadFromResource(kIconPictures, index, ZIT_PNG);
  if (!loaded) ZLOG(ZLVL_ERROR, "Falha ao carregar %s, index=[%d]\n", kIconPictures, index);
  return loaded;
}
