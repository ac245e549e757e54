// The main window's pages and the widgets the window drives on them.
#pragma once

#include "TButtonTabAssociar.h"
#include "TButtonTabHome.h"
#include "TTabAssociar.h"
#include "TTabCertificados.h"
#include "TTabDispositivos.h"
#include "TTabErroGeral.h"
#include "TTabHome.h"
#include "TTabVersion.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"
