// The data grid: a scroll container with a header row (ParentHeader) and a content layout
// (ParentScrool) holding one column (TZeltaGUIGridColum) per data column; each column holds one
// cell (TZeltaGUIGridCell) per row, made and deleted by the column's layout to match RowCount.
// Cell texts are asked of OnGetValue at every layout, on the thread that paints, under the
// form's update lock; rows therefore change only inside the update bracket (SetRowCount opens
// its own), so no thread frees cells that a paint is walking.
#pragma once

#include <cstdint>

#include "TZeltaGUIBox.h"
#include "TZeltaGUIScrool.h"
#include "TZeltaMemory.h"

class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUISplitter;
class TZeltaGUIGridColum;

// A cell's look: copied as a whole into a cell's fill, border and border size.
struct TZeltaGUICellStyle {
  TZeltaGUIFill Fill;
  uint32_t BorderKind;
  uint32_t BorderColorARGB;
  uint32_t BorderSize;
};

// Writes the text of one cell (ISO-8859-1; see TZeltaGUIGridText.h for text from outside).
typedef void (*TZeltaGUIGridOnGetValue)(TZeltaGUIGridColum* Colum, int ColumnIndex, int Row, TZeltaMemory* Value);

class TZeltaGUIGrid : public TZeltaGUIScrool {
 public:
  explicit TZeltaGUIGrid(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIGrid() override;

  // New row count: content height, offsets back to the top, no selection, ranges measured again;
  // inside the form's update bracket.
  void SetRowCount(uint32_t NewRowCount);
  uint32_t GetRowCount() const { return RowCount; }
  void Redraw() override;
  void UpdateScroolLimits(bool CanPaint) override;
  // A wheel step moves the list by one row.
  int32_t WheelStep() const override;
  // The header row frames the header cells as the content layout frames the rows.
  bool IsContentFrame(const TZeltaGUIObjectVisual* child) const override;

  uint32_t RowCount;
  int32_t RowHeight;
  int32_t SelectedRow;
  bool ShowHeader;
  TZeltaGUICellStyle HeaderStyle;
  TZeltaGUICellStyle RowStyleOdd;
  TZeltaGUICellStyle RowStyleEven;
  TZeltaGUICellStyle RowStyleSelected;
  TZeltaGUIFont CellFont;
  TZeltaGUIFont HeaderFont;
  TZeltaGUIObjectLayout* ParentHeader;
  TZeltaGUIGridOnGetValue OnGetValue;

 private:
  // The header and content layouts follow the offsets; the header's clip spans the content's
  // width; columns are numbered in list order.
  void PrepareLayouts();
  // The content's clip below the header row.
  void ClipBelowHeader();
};

class TZeltaGUIGridCell : public TZeltaGUIBox {
 public:
  explicit TZeltaGUIGridCell(TZeltaGUIObjectVisual* parent);
  ~TZeltaGUIGridCell() override;

  // The fill and border, then the text clipped to the cell.
  void Paint() override;
  // Takes a style's fill, border and border size.
  void SetStyle(const TZeltaGUICellStyle& style);

  TZeltaGUILabel* lInfo;
  uint32_t Row;
};

class TZeltaGUIGridColum : public TZeltaGUIObjectVisual {
 public:
  // Created in the grid's content layout, with its header cell in the header row.
  explicit TZeltaGUIGridColum(TZeltaGUIGrid* SetGrid);
  ~TZeltaGUIGridColum() override;

  // Deletes cells past RowCount from the end and creates the missing ones.
  void AdjustCellItem(uint32_t SetRowCount);
  // The header cell takes the column's caption, width, alignment and the grid's header style.
  void PrepareHeader();
  void Redraw() override;

  uint32_t ColumnIndex;
  TZeltaMemory Caption;
  TZeltaGUIGrid* Grid;
  TZeltaGUIGridCell* Header;
  TZeltaGUISplitter* Splitter;

 private:
  TZeltaMemory Value;
};

// OnMousePress of a cell: selects its row.
void TZeltaGUIGridCell_ButtonPress(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseEvent);
// OnResize of a column's header splitter: the grid measures its content again.
void TZeltaGUISplitter_OnResize(TZeltaGUIObject* ZeltaGUIObject);
