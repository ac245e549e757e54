/*
 * Builds the installed-certificates page in one pass: the done picture at the top, heading and
 * explanation, the button row with VOLTAR and INSTALAR NOVOS CERTIFICADOS, and a centre area with
 * status text, busy indicator and certificate grid. Unlike the wizard it has no step menu, so
 * these pieces hang directly from the page, which itself keeps 15 above its content.
 */
#include "TTabCertificados.h"

#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

// Header texts in ISO-8859-1, as the toolkit draws them.
const TTabPageGridColumn kCertificateColumns[] = {
    {"Certificado", 550}, {"N\xFAmero de s\xE9rie", 150}, {"Data de Vencimento", 150}};

}  // namespace

TTabCertificados::TTabCertificados(TZeltaGUIObjectVisual* parent)
    : TZeltaGUITabItem(parent),
      imgIconeDone(nullptr),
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
  ZLOG(ZLVL_TRACE, "<%s>\n", "TTabCertificados");
  DebugMarkName = "TTabCertificados";
  MarginTop = 15;

  imgIconeDone = new TZeltaGUIImage(this);
  imgIconeDone->DebugMarkName = "TTabCertificados.imgIconeDone";
  imgIconeDone->Align = gtlTop;
  imgIconeDone->Height = 140;
  imgIconeDone->WrapMode = TWM_Square;
  // A failed load is only logged; the page is still built.
  if (!imgIconeDone->LoadFromResource("imgAppIcon", 2, ZIT_PNG)) ZLOG(ZLVL_ERROR, "Falha ao carregar imgAppIcon 02\n");

  lTitulo = TTabPage_NewTitleLabel(this, "TTabCertificados.lTitulo");
  lInfo = TTabPage_NewInfoLabel(this, "TTabCertificados.lInfo");
  lInfo->Align = gtlTop;
  lInfo->Height = 60;

  layButton = TTabPage_NewButtonRow(this);
  bVoltar = TTabPage_NewBackButton(layButton, "layButton.bVoltar", true);
  bVoltar->Align = gtlLeft;
  bVoltar->Width = 120;
  bAvancar = TTabPage_NewBoldButton(layButton, "layButton.bAvancar", "INSTALAR NOVOS CERTIFICADOS", gtlRight);
  // Set after the builder, which takes only the alignment; 260 against the 120 of the wizard's
  // forward button, for its longer text.
  bAvancar->Width = 260;

  layCenter = new TZeltaGUIObjectLayout(this);
  layCenter->DebugMarkName = "TTabCertificados.layCenter";
  layCenter->Align = gtlClient;
  layCenter->MarginTop = 15;
  aWaitInfo = TTabPage_NewStatusLabel(layCenter, "layCenter.aWaitInfo");
  aWait = TTabPage_NewBusyIndicator(layCenter, "layCenter.aWait");
  // Same three headers as the wizard's grid, whose cells come from the same
  // GridCertificate_OnGetValue; only the first column differs, 550 against 370, giving 550 + 150 +
  // 150 = 850 in all.
  grdList = TTabPage_NewGrid(layCenter, "layCenter.grdList", kCertificateColumns,
                             sizeof(kCertificateColumns) / sizeof(kCertificateColumns[0]));
  ZLOG(ZLVL_TRACE, "</%s>\n", "TTabCertificados");
}

// Defaulted: the page frees nothing of its own; its members only point to objects made with a
// parent.
TTabCertificados::~TTabCertificados() = default;
