/*
 * Builds the ordered list of rows for the product and shared resource tables. Each row gives its
 * table, name, index and source file name, and says how to produce its bytes. Pictures and the
 * icon file are closures, so nothing is drawn until a caller invokes them, while font rows carry
 * only a path. Closures that draw text hold a pointer to the fonts passed in, so those fonts must
 * outlive the returned rows. One helper adds the button rows to both tables, and only the look
 * differs between them.
 */
#include "ArtCatalog.h"

#include <cstdio>

#include "ArtPng.h"

namespace {

// Zero-pads to at least two digits: 3 gives "03" and 12 gives "12". The same text is used for the
// row's index and as the prefix of its file name.
std::string Two(int n) {
  char text[16];
  snprintf(text, sizeof(text), "%02d", n);
  return text;
}

void AddButtons(std::vector<ArtRow>& rows, ArtTable table, ArtLook look) {
  // Adds the close button first, normal then over, then the four scroll directions, each normal
  // then over. That makes ten rows per call, always in this order.
  for (bool over : {false, true}) {
    const char* state = over ? "OVER" : "NORMAL";
    rows.push_back({table, "BTNWINDOWCLOSE", state, std::string("BTNWINDOWCLOSE-") + state + ".PNG",
                    [look, over] { return DrawCloseButton(look, over); }, nullptr, ""});
  }
  const struct {
    const char* name;
    ArtDirection direction;
  } scrolls[] = {{"BUTTONSCROOL_LEFT", ArtDirection::Left},
                 {"BUTTONSCROOL_RIGHT", ArtDirection::Right},
                 {"BUTTONSCROOL_TOP", ArtDirection::Top},
                 {"BUTTONSCROOL_BOTTOM", ArtDirection::Bottom}};
  for (const auto& scroll : scrolls) {
    for (bool over : {false, true}) {
      const char* state = over ? "OVER" : "NORMAL";
      // The direction and state are copied into the closure, so they are still valid when the row
      // is drawn long after this function has returned.
      ArtDirection direction = scroll.direction;
      rows.push_back({table, scroll.name, state, std::string(scroll.name) + "-" + state + ".PNG",
                      [look, direction, over] { return DrawScrollButton(look, direction, over); }, nullptr, ""});
    }
  }
}

}  // namespace

std::vector<ArtRow> ArtCatalog(ArtFonts& fonts, const ArtFontPaths& paths) {
  // The closures capture this pointer rather than the fonts, so every text-drawing row
  // dereferences the caller's fonts at the moment it is finally drawn.
  ArtFonts* f = &fonts;
  std::vector<ArtRow> rows;
  const ArtTable P = ArtTable::Product, S = ArtTable::Shared;

  // The product's table.
  rows.push_back({P, "BKGFORMREQUESTPIN", "00", "00_PUSH_TOKORA.PNG", [f] { return DrawPushBackground(*f); }, nullptr, ""});
  rows.push_back({P, "BKGFORMMESSAGEERROR", "00", "00_TELAERRO_TOKORA.PNG", [f] { return DrawErrorBackground(*f); }, nullptr, ""});
  rows.push_back({P, "APPLICATIONICON", "00", "00_ICONE_TOKORA.PNG", [] { return DrawAppIcon(128); }, nullptr, ""});
  rows.push_back({P, "BKGHEADER", "00", "00_HEADER_TOKORA.PNG", [f] { return DrawHeader(*f); }, nullptr, ""});
  rows.push_back({P, "IMGLOGO", "00", "00_LOGO_TOKORA.PNG", [f] { return DrawLogo(*f); }, nullptr, ""});
  rows.push_back({P, "BKGSPLASHSCREEN", "00", "00_SPLASHSCREEN_TOKORA.PNG", [f] { return DrawSplash(*f); }, nullptr, ""});
  // Nine frames of one animation: indices 00 to 08, where row i draws frame i of 9.
  for (int i = 0; i < 9; ++i)
    rows.push_back({P, "WAITANIMATION_01", Two(i), Two(i) + ".PNG", [i] { return DrawDotsFrame(i, 9); }, nullptr, ""});
  const struct {
    const char* word;
    ArtTabIcon icon;
  } tabs[] = {{"ASSOCIAR", ArtTabIcon::Associate}, {"CERTIFICADOS", ArtTabIcon::Certificates}, {"DISPOSITIVOS", ArtTabIcon::Devices}};
  // Six rows, two per tab. i / 2 picks the tab and an odd i gives the lit state, so i = 3 is the
  // lit certificates icon with index "03" and file "03_CERTIFICADOS.PNG".
  for (int i = 0; i < 6; ++i) {
    ArtTabIcon icon = tabs[i / 2].icon;
    bool lit = i % 2 == 1;
    rows.push_back({P, "IMGTABHOMEICONES", Two(i), Two(i) + "_" + tabs[i / 2].word + ".PNG",
                    [icon, lit] { return DrawTabHomeIcon(icon, lit); }, nullptr, ""});
  }
  const struct {
    const char* word;
    ArtStepIcon icon;
  } steps[] = {{"HOME", ArtStepIcon::Home}, {"QRCODE", ArtStepIcon::QRCode}, {"CERTIFICATE", ArtStepIcon::Certificate},
               {"ZELTA", ArtStepIcon::Brand}};
  // The same pairing over four step icons gives eight rows: even indices are unlit and odd ones
  // are lit.
  for (int i = 0; i < 8; ++i) {
    ArtStepIcon icon = steps[i / 2].icon;
    bool lit = i % 2 == 1;
    rows.push_back({P, "IMGBUTTONTABASSOCIAR", Two(i), Two(i) + "_" + steps[i / 2].word + ".PNG",
                    [icon, lit] { return DrawStepIcon(icon, lit); }, nullptr, ""});
  }
  rows.push_back({P, "IMGAPPICON", "01", "01_WARNING.PNG", [] { return DrawWarningIcon(); }, nullptr, ""});
  rows.push_back({P, "IMGAPPICON", "02", "02_DONE.PNG", [] { return DrawDoneIcon(); }, nullptr, ""});
  rows.push_back({P, "IMGAPPICON", "03", "03_QRCODE.PNG", [] { return DrawQRCodeIcon(); }, nullptr, ""});
  rows.push_back({P, "IMGAPPICON", "04", "04_PHONESTORE.PNG", [f] { return DrawPhoneStoreIcon(*f); }, nullptr, ""});
  AddButtons(rows, P, ArtLook::Product);

  // The shared (toolkit) table.
  rows.push_back({S, "WAITANIMATION", "00", "WAITANIMATION.PNG", [] { return DrawSpinner(); }, nullptr, ""});
  AddButtons(rows, S, ArtLook::Toolkit);
  // Font rows have neither Picture nor IconFile, only FontPath, so the file is taken exactly as it
  // is.
  rows.push_back({S, "SYSTEMFONT", "ARIAL", "ARIAL.TTF", nullptr, nullptr, paths.Arial});
  rows.push_back({S, "SYSTEMFONT", "ARIALB", "ARIALB.TTF", nullptr, nullptr, paths.ArialBold});
  rows.push_back({S, "SYSTEMFONT", "VERDANA", "VERDANA.TTF", nullptr, nullptr, paths.Verdana});
  rows.push_back({S, "SYSTEMICO", "ICONE_32X32", "ICONE_32X32.ICO", nullptr,
                  [] {
                    // The three canvases are locals of the closure and live until EncodeIco
                    // returns. It receives them in the order 32, 16, 48.
                    ArtCanvas small = DrawAppIcon(16), medium = DrawAppIcon(32), large = DrawAppIcon(48);
                    return EncodeIco({&medium, &small, &large});
                  },
                  ""});
  return rows;
}
