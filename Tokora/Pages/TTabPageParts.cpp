/*
 * Factories for the pieces every page shares. Each creates one widget under the given parent, sets
 * its debug name and the shared look, and returns it, so the caller can dock, size or move it
 * further; several pages change margins or alignment right after the call. All labels go through
 * NewLabel, which sets only the name, the font size and the colour.
 */
#include "TTabPageParts.h"

#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

// Named values for the font style, vertical alignment and border kind fields, so the builders
// below use no bare 1s.
const uint32_t kBold = 1;
const uint32_t kAlignTop = 1;
const uint32_t kSolid = 1;

TZeltaGUILabel* NewLabel(TZeltaGUIObjectVisual* parent, const char* name, uint32_t size, uint32_t colour) {
  TZeltaGUILabel* label = new TZeltaGUILabel(parent);
  label->DebugMarkName = name;
  label->GUIFont.Size = size;
  label->GUIFont.ColorARGB = colour;
  return label;
}

}  // namespace

TZeltaGUILabel* TTabPage_NewTitleLabel(TZeltaGUIObjectVisual* parent, const char* name) {
  // NewLabel leaves the style alone, so bold is set on its own afterwards.
  TZeltaGUILabel* label = NewLabel(parent, name, 24, kTabPageTextGrey);
  label->Align = gtlTop;
  label->Height = 40;
  label->GUIFont.Style = kBold;
  return label;
}

TZeltaGUILabel* TTabPage_NewInfoLabel(TZeltaGUIObjectVisual* parent, const char* name) {
  TZeltaGUILabel* label = NewLabel(parent, name, 14, kTabPageTextGrey);
  // Aligned to the top, so the text starts at the label's top edge; the pages make this label 60
  // or 80 high, or let it fill the client area.
  label->GUIFont.AlignVertical = kAlignTop;
  label->MarginTop = 15;
  return label;
}

TZeltaGUILabel* TTabPage_NewStatusLabel(TZeltaGUIObjectVisual* parent, const char* name) {
  // The only label in the darker blue; the 60 below it leaves room between the progress text and
  // what is docked underneath.
  TZeltaGUILabel* label = NewLabel(parent, name, 14, kTabPageStatusBlue);
  label->Align = gtlBottom;
  label->Height = 30;
  label->GUIFont.AlignVertical = kAlignTop;
  label->MarginTop = 10;
  label->MarginBottom = 60;
  return label;
}

TZeltaGUIObjectLayout* TTabPage_NewButtonRow(TZeltaGUIObjectVisual* parent) {
  TZeltaGUIObjectLayout* row = new TZeltaGUIObjectLayout(parent);
  // Every row gets this same debug name; a caller may rename it, as the error page does.
  row->DebugMarkName = "layButton.layButton";
  row->Align = gtlBottom;
  row->Height = 30;
  row->MarginLeft = 20;
  row->MarginRight = 20;
  row->MarginTop = 10;
  row->MarginBottom = 20;
  return row;
}

TZeltaGUIButton* TTabPage_NewBackButton(TZeltaGUIObjectVisual* parent, const char* name, bool bold) {
  TZeltaGUIButton* button = new TZeltaGUIButton(parent);
  button->DebugMarkName = name;
  button->Border.Radius = 10;
  button->Fill.Kind = 0;
  button->Border.Kind = kSolid;
  button->Border.ColorARGB = kTabPageBackBlue;
  button->GUIFont.ColorARGB = kTabPageBackBlue;
  // With bold false the style is 0, the toolkit's plain style.
  button->GUIFont.Style = bold ? kBold : 0;
  // The text is rendered with the style in effect when it is set.
  button->SetText("VOLTAR");
  return button;
}

TZeltaGUIButton* TTabPage_NewBoldButton(TZeltaGUIObjectVisual* parent, const char* name, const char* text,
                                        TZeltaGUIAlignLayout align) {
  TZeltaGUIButton* button = new TZeltaGUIButton(parent);
  button->DebugMarkName = name;
  // Only the alignment, bold style and text are set; everything else keeps the button's defaults.
  button->Align = align;
  button->GUIFont.Style = kBold;
  // SetText comes after the style here too, so the text is drawn bold.
  button->SetText(text);
  return button;
}

TZeltaGUIWaitAnimation* TTabPage_NewBusyIndicator(TZeltaGUIObjectVisual* parent, const char* name) {
  TZeltaGUIWaitAnimation* busy = new TZeltaGUIWaitAnimation(parent);
  busy->DebugMarkName = name;
  busy->Align = gtlBottom;
  busy->Height = 100;
  busy->MarginBottom = 40;
  return busy;
}

TZeltaGUIGrid* TTabPage_NewGrid(TZeltaGUIObjectVisual* parent, const char* name, const TTabPageGridColumn* columns,
                                size_t count) {
  TZeltaGUIGrid* grid = new TZeltaGUIGrid(parent);
  grid->DebugMarkName = name;
  grid->Align = gtlClient;
  grid->MarginBottom = 10;
  grid->MarginLeft = 20;
  grid->MarginRight = 20;
  // A null columns pointer gives a grid with no columns, whatever count says; count 0 does the
  // same.
  for (size_t i = 0; columns && i < count; ++i) {
    // Columns are created in array order with the grid as parent, all docked left, so they line up
    // left to right in that order.
    TZeltaGUIGridColum* column = new TZeltaGUIGridColum(grid);
    column->Align = gtlLeft;
    column->Caption.Add(columns[i].Caption);
    column->Width = columns[i].Width;
  }
  return grid;
}
