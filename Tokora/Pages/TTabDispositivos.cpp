/*
 * Builds the associated-devices page: heading and explanation, the button row with VOLTAR and
 * ADICIONAR NOVOS DISPOSITIVOS, and a centre area with status text, busy indicator and a
 * four-column device grid. It has no picture of its own. Its grid's cells come from
 * tabDispositivos_GrdListOnGetValue, set by the main window's constructor.
 */
#include "TTabDispositivos.h"

#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

// Header texts in ISO-8859-1, as the toolkit draws them.
const TTabPageGridColumn kDeviceColumns[] = {
    {"IMEI", 250}, {"Dispositivo", 310}, {"Apelido", 150}, {"Data Associa\xE7\xE3o", 150}};

}  // namespace

TTabDispositivos::TTabDispositivos(TZeltaGUIObjectVisual* parent)
    : TZeltaGUITabItem(parent),
      lTitulo(nullptr),
      lInfo(nullptr),
      layButton(nullptr),
      bVoltar(nullptr),
      bAvancar(nullptr),
      layCenter(nullptr),
      aWaitInfo(nullptr),
      aWait(nullptr),
      grdList(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TTabDispositivos");
  DebugMarkName = "TTabDispositivos";
  MarginTop = 15;

  // The labels carry the certificates page's names: the two pages are built alike.
  lTitulo = TTabPage_NewTitleLabel(this, "TTabCertificados.lTitulo");
  lInfo = TTabPage_NewInfoLabel(this, "TTabCertificados.lInfo");
  lInfo->Align = gtlTop;
  lInfo->Height = 60;

  layButton = TTabPage_NewButtonRow(this);
  bVoltar = TTabPage_NewBackButton(layButton, "layButton.bVoltar", true);
  bVoltar->Align = gtlLeft;
  bVoltar->Width = 120;
  bAvancar = TTabPage_NewBoldButton(layButton, "layButton.bAvancar", "ADICIONAR NOVOS DISPOSITIVOS", gtlRight);
  // 270 wide, set after the builder, which takes only the alignment.
  bAvancar->Width = 270;

  layCenter = new TZeltaGUIObjectLayout(this);
  layCenter->DebugMarkName = "TTabDispositivos.layCenter";
  layCenter->Align = gtlClient;
  layCenter->MarginTop = 15;
  aWaitInfo = TTabPage_NewStatusLabel(layCenter, "layCenter.aWaitInfo");
  aWait = TTabPage_NewBusyIndicator(layCenter, "layCenter.aWait");
  // Four columns taken from the array, 250 + 310 + 150 + 150 = 860 wide, in the order IMEI,
  // device, nickname and association date that the window's header gives for the device cells.
  grdList = TTabPage_NewGrid(layCenter, "layCenter.grdList", kDeviceColumns,
                             sizeof(kDeviceColumns) / sizeof(kDeviceColumns[0]));
  ZLOG(ZLVL_TRACE, "</%s>\n", "TTabDispositivos");
}

// Defaulted: the page frees nothing of its own.
TTabDispositivos::~TTabDispositivos() = default;
