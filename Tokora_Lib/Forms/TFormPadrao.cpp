/*
 * Builds the product's standard 900 x 500 window and provides two helpers the product windows
 * share. The constructor sets size, position and font, names the window with no kind, then creates
 * the 100-pixel header and loads the client's header picture into it. The title helper rebuilds
 * the title from the branding name plus an optional kind. The OnClose helper raises the client's
 * cancel flag and lets pending messages run.
 */
#include "TFormPadrao.h"

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaRotPadroes.h"

TFormPadrao::TFormPadrao() : TZeltaGUIForm(nullptr), FormHeader(nullptr) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TFormPadrao");
  Width = 900;
  Height = 500;
  // Centred on its screen when shown.
  Position = 1;
  GUIFont.Size = 24;
  GUIFont.Name = "Arial";
  GUIFont.ColorARGB = 0xFF777777;
  TFormPadrao_SetWindowTitle(this, nullptr);
  FormHeader = CreateFormHeader(100, true);
  // Each client's build shows its own header; a missing picture keeps the toolkit's one.
  if (FormHeader && FormHeader->imgBackGround &&
      !FormHeader->imgBackGround->LoadFromResource("bkgHeader", static_cast<int>(ConfNameApp.APP_COD_CLIENTE), ZIT_PNG))
    ZLOG(ZLVL_ERROR, "Falha ao carregar bkgHeader, APP_COD_CLIENTE=[%d]\n", static_cast<int>(ConfNameApp.APP_COD_CLIENTE));
  ZLOG(ZLVL_TRACE, "</%s>\n", "TFormPadrao");
}

TFormPadrao::~TFormPadrao() {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s this=[%p]>\n", "~TFormPadrao", static_cast<void*>(this));
}

void TFormPadrao_SetWindowTitle(TZeltaGUIForm* form, const char* kind) {
  if (!form) return;
  form->WindowTitle.Clear();
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &form->WindowTitle);
  if (kind && *kind) form->WindowTitle.AddFormat(" - %s", kind);
}

void TFormPadrao_OnClose(TZeltaGUIObject* object) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s ZeltaGUIObject=[%p]>\n", __func__, static_cast<void*>(object));
  // With no client there is no flag to raise, so only pending messages are processed.
  if (mvClient) mvClient->Conex.IsUserCloseWindow.store(1);
  QVRP.ProcessMessages();
}
