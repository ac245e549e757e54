// The grid: row count, layout of the header and content rows, and the measuring of its content.
#include "TZeltaGUIGrid.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIScroolBar.h"

namespace {

// Builds the flat cell style that grid cells apply through SetStyle, copying the style's fill and
// its border kind, color and size; no other member of the style is carried over.
TZeltaGUICellStyle CellStyleOf(const TZeltaGUIStyle& style) {
  TZeltaGUICellStyle cell{};
  cell.Fill = style.Fill;
  cell.BorderKind = style.Border.Kind;
  cell.BorderColorARGB = style.Border.ColorARGB;
  cell.BorderSize = style.Border.Size;
  return cell;
}

}  // namespace

// A new grid has rows 30 high, no selected row (-1) and a visible header. It creates two
// top-aligned layouts: ParentHeader for the header row and ParentScrool, which columns attach to.
// The header layout scrolls only horizontally, so it stays in place while the rows scroll
// vertically.
TZeltaGUIGrid::TZeltaGUIGrid(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIScrool(parent),
      RowCount(0),
      RowHeight(30),
      SelectedRow(-1),
      ShowHeader(true),
      HeaderStyle(),
      RowStyleOdd(),
      RowStyleEven(),
      RowStyleSelected(),
      CellFont(GUIFont),
      HeaderFont(GUIFont),
      ParentHeader(nullptr),
      OnGetValue(nullptr) {
  TypeClass = GTC_ZeltaGUIGrid;
  DebugMarkName = "TZeltaGUIGrid";
  Align = gtlClient;
  MarginLeft = MarginRight = MarginTop = MarginBottom = 10;
  // Without a toolkit root, the cell styles stay value-initialized and both fonts keep the
  // object's GUIFont.
  if (DefaultZeltaGUI) {
    Fill = DefaultZeltaGUI->StyleGrid.Fill;
    Border = DefaultZeltaGUI->StyleGrid.Border;
    HeaderStyle = CellStyleOf(DefaultZeltaGUI->StyleGridHeader);
    RowStyleOdd = CellStyleOf(DefaultZeltaGUI->StyleGridRowOdd);
    RowStyleEven = CellStyleOf(DefaultZeltaGUI->StyleGridRowEven);
    RowStyleSelected = CellStyleOf(DefaultZeltaGUI->StyleGridRowSelected);
    CellFont = DefaultZeltaGUI->StyleGridCellFont;
    HeaderFont = DefaultZeltaGUI->StyleGridHeaderFont;
  }
  // ParentHeader is created before ParentScrool. Both align to the top, and since child order is
  // layout order, the header row is laid out above the rows.
  ParentHeader = new TZeltaGUIObjectLayout(this);
  ParentHeader->DebugMarkName = "TZeltaGUIGrid.ParentHeader";
  ParentHeader->Align = gtlTop;
  ParentHeader->ScroolMove = true;
  ParentHeader->ScroolVertical = false;
  ParentHeader->ScroolLimitFixed = true;
  ParentHeader->CutEnabled = true;
  ParentScrool = new TZeltaGUIObjectLayout(this);
  ParentScrool->DebugMarkName = "TZeltaGUIGrid.ParentScrool";
  ParentScrool->Align = gtlTop;
  ParentScrool->ScroolMove = true;
  ParentScrool->ScroolLimitFixed = true;
  ParentScrool->CutEnabled = true;
  // With zero rows, ParentScrool gets height 0 and the scroll limits are measured once, so the
  // grid starts in a consistent state.
  SetRowCount(0);
}

TZeltaGUIGrid::~TZeltaGUIGrid() = default;

// The content height is rows times RowHeight, computed in 64 bits and then saturated; for example
// 100 rows of 30 give 3000. The scroll goes back to the origin and the selection is cleared,
// because the old selected index may lie past the new row count.
void TZeltaGUIGrid::SetRowCount(uint32_t NewRowCount) {
  ZLOG(ZLVL_TRACE_GUI, "<%s this=[%p] TypeClass=[%d] DebugMarkName=[%s] NewRowCount=[%d] ParentScrool=[%p]>\n", __func__,
       static_cast<void*>(this), static_cast<int>(TypeClass), DebugMarkName ? DebugMarkName : "",
       static_cast<int>(NewRowCount), static_cast<void*>(ParentScrool));
  TZeltaGUIUpdateScope update(this);
  RowCount = NewRowCount;
  ParentScrool->Height = TZeltaGUI_Saturate32(static_cast<int64_t>(NewRowCount) * RowHeight);
  Scrool(0, 0);
  SelectedRow = -1;
  UpdateScroolLimits(true);
}

// The limits are measured first, and then the row area's clip is narrowed so rows do not paint
// under the header. With CanPaint set, the parent is asked to redraw.
void TZeltaGUIGrid::UpdateScroolLimits(bool CanPaint) {
  ZLOG(ZLVL_TRACE_GUI, "<%s CanPaint=[%d] ParentScrool=[%p] ParentHeader=[%p]>\n", __func__, CanPaint ? 1 : 0,
       static_cast<void*>(ParentScrool), static_cast<void*>(ParentHeader));
  MeasureScroolLimits();
  ClipBelowHeader();
  if (CanPaint && Parent) Parent->Redraw();
}

// This method shifts the row clip down by the header height and shrinks it by the same amount; for
// example CutTop 50 and CutHeight 200 with a 30-high header become 80 and 170. It works on the
// values already present, so a second call without a new measuring in between would shift the clip
// twice.
void TZeltaGUIGrid::ClipBelowHeader() {
  if (!ShowHeader || !ParentHeader) return;
  ParentScrool->CutTop = TZeltaGUI_Saturate32(static_cast<int64_t>(ParentScrool->CutTop) + ParentHeader->Height);
  ParentScrool->CutHeight = TZeltaGUI_Saturate32(static_cast<int64_t>(ParentScrool->CutHeight) - ParentHeader->Height);
}

void TZeltaGUIGrid::PrepareLayouts() {
  // A hidden bar contributes offset 0 on its axis, so content that fits is not left scrolled.
  int32_t horizontal = BarHor->Visible ? ScroolLeft : 0;
  int32_t vertical = BarVer->Visible ? ScroolTop : 0;
  // The header shares the rows' horizontal offset, which keeps each header cell above its column.
  ParentHeader->ScroolLeft = horizontal;
  ParentScrool->ScroolLeft = horizontal;
  ParentScrool->ScroolTop = vertical;
  // The header is one row high, and its clip starts at the grid's own corner with the same width
  // as the row area's clip.
  ParentHeader->Height = RowHeight;
  ParentHeader->CutLeft = Left;
  ParentHeader->CutTop = Top;
  ParentHeader->CutWidth = ParentScrool->CutWidth;
  ParentHeader->CutHeight = RowHeight;
  // Columns are numbered by position among ParentScrool's children, skipping anything that is not
  // a column; children [column, box, column] get 0 and 1. This index is what OnGetValue receives.
  uint32_t index = 0;
  for (uint64_t i = 0; i < ParentScrool->ListObject->Count(); ++i) {
    TZeltaGUIObject* child = ParentScrool->ListObject->GetItem(i);
    if (child && child->TypeClass == GTC_ZeltaGUIGridColum) static_cast<TZeltaGUIGridColum*>(child)->ColumnIndex = index++;
  }
}

// The order matters. The layouts are prepared so that the base redraw uses the current offsets.
// The ranges are then measured and applied, the clip is placed below the header, and the layouts
// are prepared again because the bars or offsets may have changed.
void TZeltaGUIGrid::Redraw() {
  ZLOG(ZLVL_TRACE_GUI, "<%s DebugMarkName=[%s]>\n", __func__, DebugMarkName ? DebugMarkName : "");
  if (!CheckObjectIsVisible()) return;
  PrepareLayouts();
  TZeltaGUIScrool::Redraw();
  // The ranges of the last measuring hold for the rectangle and rows of that moment only: a grid
  // whose rows were set while it was hidden (on a page not shown yet) is measured here again,
  // and its content laid out once more when a bar, a range or an offset changed.
  bool changed = ApplyRanges(MeasureRanges());
  ClipBelowHeader();
  PrepareLayouts();
  if (changed) LayoutChildrenAgain();
}
