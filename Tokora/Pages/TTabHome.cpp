/*
 * Builds the home page: heading and explanation at the top, and at the foot a 210-high row of
 * three home buttons, 45 in from each side and 60 above the bottom. The buttons get picture
 * positions 0, 1 and 2 and are docked left, centre and right. Their texts and press handlers are
 * set by the main window's constructor.
 */
#include "TTabHome.h"

#include "TButtonTabHome.h"
#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"

TTabHome::TTabHome(TZeltaGUIObjectVisual* parent)
    : TZeltaGUITabItem(parent),
      lTitulo(nullptr),
      lInfo(nullptr),
      layButton(nullptr),
      bAssociar(nullptr),
      bCertificados(nullptr),
      bDispositivos(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TTabHome");
  DebugMarkName = "TTabHome";

  lTitulo = TTabPage_NewTitleLabel(this, "TTabHome.lTitulo");
  lTitulo->MarginTop = 15;
  lInfo = TTabPage_NewInfoLabel(this, "TTabHome.lInfo");
  lInfo->Align = gtlClient;

  layButton = new TZeltaGUIObjectLayout(this);
  layButton->DebugMarkName = "TTabHome.layButton";
  layButton->Align = gtlBottom;
  layButton->Height = 210;
  layButton->MarginLeft = 45;
  layButton->MarginRight = 45;
  layButton->MarginBottom = 60;

  // Positions 0, 1 and 2 choose each button's picture and go left to right: association,
  // certificates, devices.
  bAssociar = new TButtonTabHome(layButton, 0);
  bAssociar->DebugMarkName = "layButton.bAssociar";
  bAssociar->Align = gtlLeft;
  bCertificados = new TButtonTabHome(layButton, 1);
  bCertificados->DebugMarkName = "layButton.bCertificados";
  bCertificados->Align = gtlCenter;
  // Only the centred button is given a height, the row's 210; it is read here, so the row's Height
  // must be set before this line.
  bCertificados->Height = layButton->Height;
  bDispositivos = new TButtonTabHome(layButton, 2);
  bDispositivos->DebugMarkName = "layButton.bDispositivos";
  bDispositivos->Align = gtlRight;
  ZLOG(ZLVL_TRACE, "</%s>\n", "TTabHome");
}

TTabHome::~TTabHome() = default;
