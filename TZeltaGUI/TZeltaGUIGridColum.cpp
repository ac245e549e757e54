// Grid columns: their header cell, their cells (one per row) and the texts the cells show.
#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIGridText.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUISplitter.h"

namespace {

// This is the width in pixels of the splitter at the right edge of each header cell.
const int32_t kColumnSplitterWidth = 2;

}  // namespace

// The column's parent is the grid's ParentScrool, or null without a grid, so left-aligned columns
// sit side by side in the row area. The header cell goes into the header row, and its splitter
// names this column as the object it resizes. Without a grid, the constructor logs and leaves
// Header and Splitter null.
TZeltaGUIGridColum::TZeltaGUIGridColum(TZeltaGUIGrid* SetGrid)
    : TZeltaGUIObjectVisual(SetGrid ? static_cast<TZeltaGUIObjectVisual*>(SetGrid->ParentScrool) : nullptr),
      ColumnIndex(0),
      Grid(SetGrid),
      Header(nullptr),
      Splitter(nullptr) {
  TypeClass = GTC_ZeltaGUIGridColum;
  DebugMarkName = "TZeltaGUIGridColum";
  Align = gtlLeft;
  if (!Grid) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Grid=[%p]\n", static_cast<void*>(Grid));
    return;
  }
  Header = new TZeltaGUIGridCell(Grid->ParentHeader);
  Header->DebugMarkName = "TZeltaGUIGridColum.Header";
  Header->Align = gtlLeft;
  Header->ScroolLimitFixed = true;
  Splitter = new TZeltaGUISplitter(Header, this);
  Splitter->Align = gtlRight;
  Splitter->Width = kColumnSplitterWidth;
  Splitter->SplitterType = 1;
  Splitter->OnResize = TZeltaGUISplitter_OnResize;
  Splitter->ScroolLimitFixed = true;
}

// The cells are removed first. The header is deleted explicitly because it is listed under the
// grid's header layout, not under this column. The splitter is the header's child, so it goes with
// the header's subtree.
TZeltaGUIGridColum::~TZeltaGUIGridColum() {
  AdjustCellItem(0);
  // The header cell lives in the header row; its splitter would otherwise resize a column that
  // is gone.
  if (Header) {
    Splitter->ObjResize = nullptr;
    delete Header;
    Header = nullptr;
    Splitter = nullptr;
  }
  Caption.Clear();
}

// This method brings the number of cells to SetRowCount. It first deletes from the end until the
// count is at or below the target, then adds new cells until it reaches it; for example 5 cells
// with a target of 3 lose the ones at index 4 and 3, and 5 cells with a target of 7 gain two. A
// failed lookup or delete stops the method early.
void TZeltaGUIGridColum::AdjustCellItem(uint32_t SetRowCount) {
  ZLOG(ZLVL_TRACE_GUI, "<%s RowCount=[%d] ListObject->Count=[%d]>\n", __func__, static_cast<int>(SetRowCount),
       static_cast<int>(ListObject->Count()));
  while (ListObject->Count() > SetRowCount) {
    uint64_t count = ListObject->Count();
    TZeltaGUIObject* cell = ListObject->GetItem(count - 1);
    if (!cell) {
      ZLOG(ZLVL_ERROR, "Falha ao recuperar CellTmp=[%p]\n", static_cast<void*>(cell));
      return;
    }
    if (!ListObject->DeleteObject(cell, false)) {
      ZLOG(ZLVL_ERROR, "Falha na ListObject->DeleteObject CellTmp=[%p] count=[%d]\n", static_cast<void*>(cell),
           static_cast<int>(count));
      return;
    }
  }
  // Growing is skipped when there are already enough cells, or when the column has no form.
  if (ListObject->Count() >= SetRowCount || !ParentForm) return;
  // New cells are made with the grid as this thread's group box; the group box is per thread,
  // so no other thread's current group changes, and the previous one is put back.
  TZeltaGUIObjectVisual* previousGroup = DefaultZeltaGUI ? DefaultZeltaGUI->GetCurrentGroup() : nullptr;
  if (DefaultZeltaGUI && Grid) DefaultZeltaGUI->SetCurrentGroup(Grid);
  while (ListObject->Count() < SetRowCount) {
    uint64_t before = ListObject->Count();
    // A new cell adds itself to this column's list through its constructor. If the count did not
    // grow, the loop stops instead of spinning forever.
    new TZeltaGUIGridCell(this);
    if (ListObject->Count() == before) break;
  }
  if (DefaultZeltaGUI && Grid) DefaultZeltaGUI->SetCurrentGroup(previousGroup);
}

// When the column has a grid and is visible, this method syncs the header with the grid's
// settings, fits the cell count to RowCount, and then gives each cell its style, font, height,
// text and row number. The base Redraw runs in every case.
void TZeltaGUIGridColum::Redraw() {
  ZLOG(ZLVL_TRACE_GUI, "<%s DebugMarkName=[%s]>\n", __func__, DebugMarkName ? DebugMarkName : "");
  if (Grid && CheckObjectIsVisible()) {
    if (Header) {
      Header->Visible = Grid->ShowHeader;
      Header->Height = Grid->RowHeight;
      Header->lInfo->SetText(Caption.Text());
      Header->SetStyle(Grid->HeaderStyle);
      Header->GUIFont = Grid->HeaderFont;
      // The header copies the column's alignment and width so that header and column stay lined
      // up.
      Header->Align = Align;
      Header->Width = Width;
    }
    AdjustCellItem(Grid->RowCount);
    // The row counter advances only for cells; any other child is hidden and gets no row number.
    uint32_t row = 0;
    for (uint64_t i = 0; i < ListObject->Count(); ++i) {
      TZeltaGUIObject* child = ListObject->GetItem(i);
      if (!child) continue;
      if (child->TypeClass != GTC_ZeltaGUIGridCell) {
        ZLOG(ZLVL_ERROR, "Desabilitando Objeto diferente de GTC_ZeltaGUIGridCell\n");
        child->Visible = false;
        continue;
      }
      TZeltaGUIGridCell* cell = static_cast<TZeltaGUIGridCell*>(child);
      // Value is cleared for each row, so a callback that writes nothing leaves the cell empty
      // instead of showing the previous row's text.
      Value.Clear();
      cell->InScrool = true;
      // The selected row wins. Otherwise rows 1, 3, ... use RowStyleOdd and rows 0, 2, ... use
      // RowStyleEven; with SelectedRow 3, row 3 is selected, row 1 is odd and row 2 is even.
      const TZeltaGUICellStyle& style = static_cast<int64_t>(row) == Grid->SelectedRow ? Grid->RowStyleSelected
                                        : (row % 2 == 1)                               ? Grid->RowStyleOdd
                                                                                       : Grid->RowStyleEven;
      if (Grid->OnGetValue) Grid->OnGetValue(this, static_cast<int>(ColumnIndex), static_cast<int>(row), &Value);
      // Whatever the callback wrote is drawn as text.
      TZeltaGUIGrid_ReplaceControlCharacters(&Value);
      cell->SetStyle(style);
      cell->GUIFont = Grid->CellFont;
      cell->Height = Grid->RowHeight;
      cell->lInfo->SetText(Value.Text());
      // The stored row is what the press handler copies into the grid's SelectedRow.
      cell->Row = row;
      ++row;
    }
  }
  TZeltaGUIObjectVisual::Redraw();
}

// A dragged header splitter lands here. Its ObjResize must be a grid column that has a grid.
// Because the column's width changes the content width, the grid's scroll limits are measured
// again and its parent redrawn. Any failed check logs and returns.
void TZeltaGUISplitter_OnResize(TZeltaGUIObject* ZeltaGUIObject) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p]>\n", __func__, static_cast<void*>(ZeltaGUIObject));
  TZeltaGUISplitter* splitter = ZeltaGUIObject && ZeltaGUIObject->TypeClass == GTC_ZeltaGUISplitter
                                    ? static_cast<TZeltaGUISplitter*>(ZeltaGUIObject)
                                    : nullptr;
  if (!splitter) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ObjSplitter=[%p]\n", static_cast<void*>(splitter));
    return;
  }
  if (!splitter->Parent) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ObjSplitter->Parent=[%p]\n", static_cast<void*>(splitter->Parent));
    return;
  }
  TZeltaGUIObjectVisual* target = splitter->ObjResize;
  if (!target) {
    ZLOG(ZLVL_ERROR, "GridColum nao foi definida\n");
    return;
  }
  if (target->TypeClass != GTC_ZeltaGUIGridColum) {
    ZLOG(ZLVL_ERROR, "GridColum->TypeClass=[%d] não é GTC_ZeltaGUIGridColum\n", static_cast<int>(target->TypeClass));
    return;
  }
  TZeltaGUIGridColum* column = static_cast<TZeltaGUIGridColum*>(target);
  if (!column->Grid) return;
  TZeltaGUIUpdateScope update(column);
  column->Grid->UpdateScroolLimits(true);
}
