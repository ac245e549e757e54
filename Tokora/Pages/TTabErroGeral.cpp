/*
 * Builds the general error page from top to bottom: a heading with 15 above it, a 120-high warning
 * picture, the message label filling what is left, and a button row with one centred VOLTAR. The
 * texts, and whether VOLTAR shows, are set later by the window's AtualizaErroTela.
 */
#include "TTabErroGeral.h"

#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"

TTabErroGeral::TTabErroGeral(TZeltaGUIObjectVisual* parent)
    : TZeltaGUITabItem(parent), lTitulo(nullptr), imgIcone(nullptr), lInfo(nullptr), layButton(nullptr), bVoltar(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TTabErroGeral");
  DebugMarkName = "TTabErroGeral";

  lTitulo = TTabPage_NewTitleLabel(this, "TTabErroGeral.lTitulo");
  lTitulo->MarginTop = 15;

  imgIcone = new TZeltaGUIImage(this);
  imgIcone->DebugMarkName = "TTabErroGeral.imgIcone";
  imgIcone->Align = gtlTop;
  imgIcone->Height = 120;
  imgIcone->WrapMode = TWM_Square;
  imgIcone->MarginTop = 50;
  imgIcone->MarginBottom = 30;
  // The picture takes no mouse input of its own.
  imgIcone->MouseEnabled = false;
  // Picture 1 here, where the other pages load 2; a failed load is only logged.
  if (!imgIcone->LoadFromResource("imgAppIcon", 1, ZIT_PNG)) ZLOG(ZLVL_ERROR, "Falha ao carregar imgAppIcon 01\n");

  lInfo = TTabPage_NewInfoLabel(this, "TTabErroGeral.lInfo");
  lInfo->Align = gtlClient;
  // The error's text comes from outside: wrapped within the page, what does not fit cut with an
  // ellipsis, never drawn over the button row.
  lInfo->TextWrap = gtwWordWrap;

  layButton = TTabPage_NewButtonRow(this);
  layButton->DebugMarkName = "TTabErroGeral.layButton";
  // false makes this the one non-bold VOLTAR: style 0 instead of bold.
  bVoltar = TTabPage_NewBackButton(layButton, "layButton.bVoltar", false);
  bVoltar->Align = gtlCenter;
  bVoltar->Width = 180;
  // Copies the row's height, 30, so the centred button is as high as the row; the row must exist
  // first.
  bVoltar->Height = layButton->Height;
  ZLOG(ZLVL_TRACE, "</%s>\n", "TTabErroGeral");
}

TTabErroGeral::~TTabErroGeral() = default;
