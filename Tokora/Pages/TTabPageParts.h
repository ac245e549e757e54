// The pieces the main window's pages share: title, info and status labels, the back button and
// the other text buttons, the row of buttons at the bottom, the busy indicator and the grid with
// its columns. Each makes one object in its parent with the settings every page uses for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TZeltaGUITypes.h"

class TZeltaGUIButton;
class TZeltaGUIGrid;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUIObjectVisual;
class TZeltaGUIWaitAnimation;

// Colours of the pages.
const uint32_t kTabPageTextGrey = 0xFF777777;
const uint32_t kTabPageTextBlue = 0xFF0089D0;
const uint32_t kTabPageBackBlue = 0xFF0088C3;
const uint32_t kTabPageStatusBlue = 0xFF00446A;

// The page's heading: docked at the top, 40 high, 24 bold grey.
TZeltaGUILabel* TTabPage_NewTitleLabel(TZeltaGUIObjectVisual* parent, const char* name);
// The explanation under the heading: 14 grey from the top, 15 below what is above it. The
// caller docks it.
TZeltaGUILabel* TTabPage_NewInfoLabel(TZeltaGUIObjectVisual* parent, const char* name);
// The progress text under a busy indicator: docked at the bottom, 30 high, 14 dark blue.
TZeltaGUILabel* TTabPage_NewStatusLabel(TZeltaGUIObjectVisual* parent, const char* name);
// The row of buttons at the page's foot: 30 high, 20 from the sides and the bottom.
TZeltaGUIObjectLayout* TTabPage_NewButtonRow(TZeltaGUIObjectVisual* parent);
// "VOLTAR": an outlined blue button without fill; bold on every page but the error page.
TZeltaGUIButton* TTabPage_NewBackButton(TZeltaGUIObjectVisual* parent, const char* name, bool bold);
// A bold button in the theme's look with its text (ISO-8859-1).
TZeltaGUIButton* TTabPage_NewBoldButton(TZeltaGUIObjectVisual* parent, const char* name, const char* text,
                                        TZeltaGUIAlignLayout align);
// The busy indicator, docked at the bottom, 100 high, 40 above what is below it.
TZeltaGUIWaitAnimation* TTabPage_NewBusyIndicator(TZeltaGUIObjectVisual* parent, const char* name);

// One column of a page's grid: its header text (ISO-8859-1) and width.
struct TTabPageGridColumn {
  const char* Caption;
  int32_t Width;
};

// The list filling the rest of its parent, 20 from the sides and 10 above what is below it, with
// one left-docked column per entry, in order.
TZeltaGUIGrid* TTabPage_NewGrid(TZeltaGUIObjectVisual* parent, const char* name, const TTabPageGridColumn* columns,
                                size_t count);
