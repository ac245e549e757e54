// TFormMessageError: the error window of the "ERROR" action, a branded picture with a title and a
// message that the user dismisses with the title bar's close button. Its texts come from outside
// (the provider's messages, through the caller): converted from UTF-8, shown as plain text,
// wrapped at word boundaries within their labels; the window grows to show a message of up to
// eight lines, and what does not fit ends with an ellipsis.
#pragma once

#include "TFormPadrao.h"

class TZeltaGUILabel;
class TZeltaGUIObjectLayout;

class TFormMessageError : public TFormPadrao {
 public:
  TFormMessageError();
  ~TFormMessageError() override;

  // Shows the window until it is closed (19, of no use to the caller). Null texts show
  // "Não Definida". ShowButtonUpdate is only logged: the window has no update button.
  TQVError AbreForm(int ShowButtonUpdate, const char* TituloError, const char* InfoError);

  // The window's height for the message set (before ShowModal).
  void FitHeightToMessage();

  TZeltaGUIObjectLayout* layInfo;
  TZeltaGUILabel* lTitulo;
  TZeltaGUILabel* lInfo;
};
