// Grid cells: a box with one label, its row, its style, and the press that selects the row.
#include "TZeltaDebug.h"
#include "TZeltaGUIClipScope.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUILabel.h"

// The cell stacks at the top of its column and is 30 high until the column's Redraw sets the
// grid's RowHeight. Its label fills the cell with a 3-pixel margin on each side, takes the cell's
// font, and ignores the mouse so that presses go to the cell's handler. Row stays 0 until the
// column assigns it.
TZeltaGUIGridCell::TZeltaGUIGridCell(TZeltaGUIObjectVisual* parent) : TZeltaGUIBox(parent), lInfo(nullptr), Row(0) {
  TypeClass = GTC_ZeltaGUIGridCell;
  DebugMarkName = "TZeltaGUIGridCell";
  Align = gtlTop;
  Height = 30;
  OnMousePress = TZeltaGUIGridCell_ButtonPress;
  lInfo = new TZeltaGUILabel(this);
  lInfo->DebugMarkName = "TZeltaGUIGridCell.lInfo";
  lInfo->Align = gtlClient;
  lInfo->ParentFont = true;
  lInfo->MouseEnabled = false;
  lInfo->MarginLeft = 3;
  lInfo->MarginRight = 3;
}

TZeltaGUIGridCell::~TZeltaGUIGridCell() = default;

void TZeltaGUIGridCell::SetStyle(const TZeltaGUICellStyle& style) {
  Fill = style.Fill;
  Border.Kind = style.BorderKind;
  Border.ColorARGB = style.BorderColorARGB;
  // A border size above 65535 is stored as 65535 instead of wrapping.
  Border.Size = static_cast<uint16_t>(style.BorderSize > UINT16_MAX ? UINT16_MAX : style.BorderSize);
}

void TZeltaGUIGridCell::Paint() {
  if (!CanLayoutOrPaint()) return;
  Paint_Fill();
  // A text longer than its cell stops at the cell's edge.
  TZeltaGUIClipScope clip(this, Left, Top, Width, Height);
  TZeltaGUIObjectVisual::Paint();
}

// This press handler selects the row of the pressed cell. It requires a cell whose parent is a
// grid column; any failed check logs and returns with the selection unchanged. A column without a
// grid is ignored silently.
void TZeltaGUIGridCell_ButtonPress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* /*MouseEvent*/) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p]>\n", __func__, static_cast<void*>(ZeltaGUIObject));
  if (!ZeltaGUIObject || ZeltaGUIObject->TypeClass != GTC_ZeltaGUIGridCell) {
    ZLOG(ZLVL_ERROR, "GridCell nao foi definida\n");
    return;
  }
  TZeltaGUIGridCell* cell = static_cast<TZeltaGUIGridCell*>(ZeltaGUIObject);
  TZeltaGUIObjectVisual* parent = cell->Parent;
  if (!parent) {
    ZLOG(ZLVL_ERROR, "GridColum nao foi definida\n");
    return;
  }
  if (parent->TypeClass != GTC_ZeltaGUIGridColum) {
    ZLOG(ZLVL_ERROR, "GridColum->TypeClass=[%d] não é GTC_ZeltaGUIGridColum\n", static_cast<int>(parent->TypeClass));
    return;
  }
  TZeltaGUIGrid* grid = static_cast<TZeltaGUIGridColum*>(parent)->Grid;
  if (!grid) return;
  TZeltaGUIUpdateScope update(grid);
  // Only the index changes here; the row is painted in the selected style when the columns next
  // run Redraw.
  grid->SelectedRow = static_cast<int32_t>(cell->Row);
}
