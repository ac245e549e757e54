// TFormPadrao: the product's standard window, a 900 x 500 form centred on its screen with the
// product's text style and a 100-pixel title bar showing the client's header picture, logo,
// version text and close button; the window is named after the product. The desktop main window
// and the windows of Tokora_AUX derive from it and change what they need; its loop is the form's
// own (it stays open until closed).
#pragma once

#include "TZeltaGUIForm.h"

class TZeltaGUIFormHeader;

class TFormPadrao : public TZeltaGUIForm {
 public:
  TFormPadrao();
  ~TFormPadrao() override;

  TZeltaGUIFormHeader* FormHeader;  // owned by the form's child list
};

// Names the form's window after the product (the branding block's name) and, when kind is given,
// what the window is: "<product> - <kind>" (ISO-8859-1).
void TFormPadrao_SetWindowTitle(TZeltaGUIForm* form, const char* kind);

// A form's OnClose for the product windows whose worker polls the provider: sets the client's
// cancel flag (the polling stops) and yields once. The push-approval window adds its own steps.
void TFormPadrao_OnClose(TZeltaGUIObject* object);
