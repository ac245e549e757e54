/*
 * Builds the association wizard's widget tree once: a bordered 190-wide step menu docked at the
 * left, and a client area holding the done picture, heading, explanation, button row and a centre
 * area with the picture, status text, busy indicator and certificate grid. Every member starts as
 * nullptr in the initializer list and is set exactly once here, each object created with its
 * parent passed in. Nothing is shown or hidden here; which pieces a step shows is set later by the
 * window. The shared builders of TTabPageParts give these pieces the same settings as on the other
 * pages.
 */
#include "TTabAssociar.h"

#include "TButtonTabAssociar.h"
#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

// Header texts in ISO-8859-1, as the toolkit draws them.
const TTabPageGridColumn kCertificateColumns[] = {
    {"Certificado", 370}, {"N\xFAmero de s\xE9rie", 150}, {"Data de Vencimento", 150}};

}  // namespace

TTabAssociar::TTabAssociar(TZeltaGUIObjectVisual* parent)
    : TZeltaGUITabItem(parent),
      layMenu(nullptr),
      bMenu(),
      layAssociar(nullptr),
      imgIconeDone(nullptr),
      lTitulo(nullptr),
      lInfo(nullptr),
      layButton(nullptr),
      bVoltar(nullptr),
      bAvancar(nullptr),
      layButtonConcluido(nullptr),
      bConcluir(nullptr),
      layAssociarCenter(nullptr),
      imgIcone(nullptr),
      aWaitInfo(nullptr),
      aWait(nullptr),
      grdList(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TTabAssociar");
  DebugMarkName = "TTabAssociar";

  layMenu = new TZeltaGUIBox(this);
  layMenu->DebugMarkName = "TTabAssociar.layMenu";
  layMenu->Align = gtlLeft;
  layMenu->Width = 190;
  layMenu->Border.Kind = 1;
  layMenu->Border.ColorARGB = 0xFFDCDCDC;
  // Each step button gets its index, 0 to 3 because kStepCount is 4, top to bottom in the menu;
  // the cast keeps the value because step stays below 4.
  for (int step = 0; step < kStepCount; ++step) bMenu[step] = new TButtonTabAssociar(layMenu, static_cast<uint8_t>(step));

  layAssociar = new TZeltaGUIObjectLayout(this);
  layAssociar->DebugMarkName = "TTabAssociar.layAssociar";
  layAssociar->Align = gtlClient;
  layAssociar->MarginTop = 15;

  imgIconeDone = new TZeltaGUIImage(layAssociar);
  imgIconeDone->DebugMarkName = "layAssociar.imgIconeDone";
  imgIconeDone->Align = gtlTop;
  imgIconeDone->Height = 140;
  imgIconeDone->WrapMode = TWM_Square;
  // A failed load is only logged; the rest of the page is still built.
  if (!imgIconeDone->LoadFromResource("imgAppIcon", 2, ZIT_PNG)) ZLOG(ZLVL_ERROR, "Falha ao carregar imgAppIcon 02\n");

  lTitulo = TTabPage_NewTitleLabel(layAssociar, "layAssociar.lTitulo");
  lInfo = TTabPage_NewInfoLabel(layAssociar, "layAssociar.lInfo");
  lInfo->Align = gtlTop;
  lInfo->Height = 60;

  layButton = TTabPage_NewButtonRow(layAssociar);
  bVoltar = TTabPage_NewBackButton(layButton, "layButton.bVoltar", true);
  bVoltar->Align = gtlLeft;
  bVoltar->Width = 120;
  // The literal is split after the escape because hex escapes have no length limit, so an A
  // written right after \xC7 would be read as one more hex digit.
  bAvancar = TTabPage_NewBoldButton(layButton, "layButton.bAvancar", "AVAN\xC7" "AR", gtlRight);
  bAvancar->Width = 120;
  layButtonConcluido = new TZeltaGUIObjectLayout(layButton);
  layButtonConcluido->DebugMarkName = "layButton.layButtonConcluido";
  layButtonConcluido->Align = gtlCenter;
  layButtonConcluido->Width = 180;
  // Copies the row's height, 30 from TTabPage_NewButtonRow, so the centred box is as high as the
  // row; the row must already be built when this line runs.
  layButtonConcluido->Height = layButton->Height;
  // CONCLUIR fills its 180-wide centred box, so it sits between the left-docked VOLTAR and the
  // right-docked forward button.
  bConcluir = TTabPage_NewBoldButton(layButtonConcluido, "layButtonConcluido.bConcluir", "CONCLUIR", gtlClient);

  layAssociarCenter = new TZeltaGUIObjectLayout(layAssociar);
  layAssociarCenter->DebugMarkName = "layAssociar.layAssociarCenter";
  layAssociarCenter->Align = gtlClient;
  layAssociarCenter->MarginTop = 15;

  imgIcone = new TZeltaGUIImage(layAssociarCenter);
  imgIcone->DebugMarkName = "layButton.imgIcone";
  imgIcone->Align = gtlCenter;
  imgIcone->WrapMode = TWM_Default;
  imgIcone->MarginTop = 35;
  imgIcone->MarginBottom = 35;
  aWaitInfo = TTabPage_NewStatusLabel(layAssociarCenter, "layAssociarCenter.aWaitInfo");
  aWait = TTabPage_NewBusyIndicator(layAssociarCenter, "layAssociarCenter.aWait");
  // The count is taken from the array itself, so adding a column needs no other change: here 3
  // columns, 370 + 150 + 150 = 670 wide in all.
  grdList = TTabPage_NewGrid(layAssociarCenter, "layAssociarCenter.grdList", kCertificateColumns,
                             sizeof(kCertificateColumns) / sizeof(kCertificateColumns[0]));
  ZLOG(ZLVL_TRACE, "</%s>\n", "TTabAssociar");
}

// Defaulted: the page frees nothing of its own, and its members are only pointers to objects made
// with a parent.
TTabAssociar::~TTabAssociar() = default;
