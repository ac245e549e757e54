// Every picture of the resource tables, drawn at the size the windows show it.
#pragma once

#include "ArtCanvas.h"
#include "ArtText.h"

struct ArtFonts {
  ArtFont Regular;  // "ARIAL"
  ArtFont Bold;     // "ARIALB": the product name
};

// Backgrounds and brand (ArtBrand.cpp).
ArtCanvas DrawHeader(ArtFonts& fonts);            // 900 x 100 title bar of the standard form
ArtCanvas DrawLogo(ArtFonts& fonts);              // 150 x 82, over the title bar
ArtCanvas DrawSplash(ArtFonts& fonts);            // 700 x 470
ArtCanvas DrawPushBackground(ArtFonts& fonts);    // 600 x 240, white text from x 190
ArtCanvas DrawErrorBackground(ArtFonts& fonts);   // 600 x 240, grey text from x 170
ArtCanvas DrawAppIcon(int side);                  // the application's icon at any side

// Icons of the main window and of the update window (ArtIcons.cpp).
enum class ArtTabIcon { Associate, Certificates, Devices };
ArtCanvas DrawTabHomeIcon(ArtTabIcon icon, bool highlighted);  // 128 x 128
enum class ArtStepIcon { Home, QRCode, Certificate, Brand };
ArtCanvas DrawStepIcon(ArtStepIcon icon, bool focused);        // 96 x 96
ArtCanvas DrawWarningIcon();                                   // 160 x 160
ArtCanvas DrawDoneIcon();                                      // 160 x 160
ArtCanvas DrawQRCodeIcon();                                    // 160 x 160
ArtCanvas DrawPhoneStoreIcon(ArtFonts& fonts);                 // 226 x 122

// Controls (ArtControls.cpp). The product's look sits on the blue header and the two message
// backgrounds; the shared (toolkit) look is neutral grey.
enum class ArtLook { Product, Toolkit };
enum class ArtDirection { Left, Right, Top, Bottom };
ArtCanvas DrawCloseButton(ArtLook look, bool over);                        // 40 x 40
ArtCanvas DrawScrollButton(ArtLook look, ArtDirection direction, bool over);  // 16 x 16
ArtCanvas DrawSpinner();                                                   // 128 x 128, turned by the widget
ArtCanvas DrawDotsFrame(int frame, int frames);                            // 64 x 64
