/*
 * Builds the version-check page: a heading with 15 above it, an 80-high explanation, and the busy
 * indicator at the foot with its bottom margin raised from the builder's 40 to 90. Its texts are
 * set by the main window's constructor.
 */
#include "TTabVersion.h"

#include "TTabPageParts.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIWaitAnimation.h"

TTabVersion::TTabVersion(TZeltaGUIObjectVisual* parent)
    : TZeltaGUITabItem(parent), lTitulo(nullptr), lInfo(nullptr), aWait(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TTabVersion");
  DebugMarkName = "TTabVersion";

  lTitulo = TTabPage_NewTitleLabel(this, "TTabVersion.lTitulo");
  lTitulo->MarginTop = 15;
  lInfo = TTabPage_NewInfoLabel(this, "TTabVersion.lInfo");
  lInfo->Align = gtlTop;
  lInfo->Height = 80;
  aWait = TTabPage_NewBusyIndicator(this, "TTabVersion.aWait");
  aWait->MarginBottom = 90;
  ZLOG(ZLVL_TRACE, "</%s>\n", "TTabVersion");
}

TTabVersion::~TTabVersion() = default;
