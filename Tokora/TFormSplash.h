// TFormSplash: the picture the desktop application shows for about two seconds before its main
// window (700 x 470, centred, the client's "bkgSplashScreen").
#pragma once

#include "TZeltaGUIForm.h"

class TZeltaGUIImage;

class TFormSplash : public TZeltaGUIForm {
 public:
  TFormSplash();
  ~TFormSplash() override;

  // Returns after kSplashShownMS, or earlier once the window closed; the toolkit then closes it.
  bool OnExecuteLoop() override;

  TZeltaGUIImage* imgSplash;  // owned by the form's child list
};
