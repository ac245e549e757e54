// The grid, its scroll bars and the scroll container without a display (a form marked as shown,
// mouse events through the form's own dispatch): ranges, offsets, cells made and deleted with
// the rows, row styles, selection, texts and the per-thread group box.
#include <atomic>
#include <string>
#include <thread>

#include "GuiTestSupport.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIGridText.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIScroolBar.h"

namespace {

std::atomic<int> ValueCalls{0};

// Each cell's text comes from here as "r<row>c<column>", so row 4 of the column with index 1 reads
// "r4c1". The first test checks exactly that against the cell's label.
void RowText(TZeltaGUIGridColum*, int columnIndex, int row, TZeltaMemory* value) {
  ++ValueCalls;
  value->AddFormat("r%dc%d", row, columnIndex);
}

void ProviderText(TZeltaGUIGridColum*, int, int row, TZeltaMemory* value) {
  if (row == 0) TZeltaGUIGrid_SetValueUTF8(value, "Jo\xc3\xa3o\tSilva\x1b[31m");
  if (row == 1) value->Add("line\x07one\r\nline two");
}

// Every test starts from one grid in a 400 x 250 form, with two 150-pixel columns and no rows.
// Rows only come through SetRows, so cells are made inside an update bracket.
class GridWithoutDisplay : public GuiRootTest {
 protected:
  void SetUp() override {
    GuiRootTest::SetUp();
    // The counter is shared by every test in the process, so it is reset before each one.
    ValueCalls = 0;
    // 400 x 250: the grid (margins 10) is 380 x 230; below its 30-pixel header, 200 pixels.
    form = NewExecutingForm(400, 250);
    grid = new TZeltaGUIGrid(form);
    // The provider is set before any rows exist, so every cell made later gets its text at
    // creation.
    grid->OnGetValue = RowText;
    first = NewColumn("first", 150);
    second = NewColumn("second", 150);
    // A first layout of the grid with no rows gives it its 380 x 230 size before the tests add
    // rows.
    form->Redraw();
  }
  void TearDown() override {
    // Only the form is deleted here; the grid, its columns and their cells were all made below it.
    delete form;
    GuiRootTest::TearDown();
  }
  // Columns are numbered in the order they are made (0, then 1), and the caption becomes the
  // header label's text.
  TZeltaGUIGridColum* NewColumn(const char* name, int width) {
    TZeltaGUIGridColum* column = new TZeltaGUIGridColum(grid);
    column->DebugMarkName = name;
    column->Caption.Add(name);
    column->Width = width;
    return column;
  }
  // The row count changes inside the form's update bracket, so the measures and cell positions the
  // tests read already hold after EndUpdate.
  void SetRows(uint32_t rows) {
    form->BeginUpdate();
    grid->SetRowCount(rows);
    form->EndUpdate();
  }
  // A column's cells are its ListObject items in row order, so Cell(first, 2) is the cell of the
  // third row. The cast takes every item to be a cell.
  TZeltaGUIGridCell* Cell(TZeltaGUIGridColum* column, uint64_t row) {
    return static_cast<TZeltaGUIGridCell*>(column->ListObject->GetItem(row));
  }
  TZeltaGUIForm* form = nullptr;
  TZeltaGUIGrid* grid = nullptr;
  TZeltaGUIGridColum* first = nullptr;
  TZeltaGUIGridColum* second = nullptr;
};

}  // namespace

// Ten rows of 30 pixels make 300 pixels of content in a 200-pixel body, so the vertical range is
// 300 - 200 = 100 and no horizontal range exists.
TEST_F(GridWithoutDisplay, TenRowsOfThirtyInTwoHundredShowTheVerticalBar) {
  SetRows(10);
  EXPECT_EQ(grid->Width, 380);
  EXPECT_EQ(grid->Height, 230);
  EXPECT_TRUE(grid->BarVer->Visible);
  EXPECT_FALSE(grid->BarHor->Visible);
  EXPECT_EQ(grid->ScroolHeight, 100);
  EXPECT_EQ(grid->ScroolWidth, 0);
  // The rows are clipped below the header, beside the bar.
  EXPECT_EQ(grid->ParentScrool->CutTop, grid->Top + 30);
  EXPECT_EQ(grid->ParentScrool->CutHeight, 200);
  EXPECT_EQ(grid->ParentScrool->CutWidth, 380 - 16);
  EXPECT_EQ(grid->BarVer->Width, 16);
  EXPECT_EQ(grid->BarVer->Left, grid->Left + 380 - 16);
  EXPECT_EQ(first->ListObject->Count(), 10u);
  EXPECT_EQ(second->ListObject->Count(), 10u);
  EXPECT_EQ(Cell(first, 0)->Top, grid->Top + 30);
  // Row 9 sits 9 x 30 = 270 pixels below the header, past the 200-pixel clip.
  EXPECT_EQ(Cell(first, 9)->Top, grid->Top + 30 + 270);
  EXPECT_STREQ(Cell(second, 4)->lInfo->Text.Text(), "r4c1");
}

// Three rows of 30 take 90 of the 200 pixels, so both ranges are 0 and every offset clamps to 0.
TEST_F(GridWithoutDisplay, ContentSmallerThanTheGridShowsNoBarAndDoesNotScroll) {
  SetRows(3);
  EXPECT_FALSE(grid->BarVer->Visible);
  EXPECT_FALSE(grid->BarHor->Visible);
  grid->Scrool(40, 40);
  EXPECT_EQ(grid->ScroolTop, 0);
  EXPECT_EQ(grid->ScroolLeft, 0);
  // The last argument is the wheel amount; with no range, three units still leave the offset at 0.
  form->GenerateMouseEvent(gmeWheel, 100, 100, 0, 0, 0, 3);
  EXPECT_EQ(grid->ScroolTop, 0);
}

TEST_F(GridWithoutDisplay, WheelMovesByRowsWithinTheRange) {
  SetRows(10);
  // A wheel unit is one row.
  form->GenerateMouseEvent(gmeWheel, 100, 100, 0, 0, 0, 3);
  // Three units of one 30-pixel row each move the content by 90, inside the range of 100.
  EXPECT_EQ(grid->ScroolTop, 90);
  EXPECT_EQ(Cell(first, 0)->Top, grid->Top + 30 - 90);
  // The header row does not move vertically.
  EXPECT_EQ(first->Header->Top, grid->Top);
  // Twenty units would be 600 pixels, so the offset is clamped to the range, 100. The later -50
  // units clamp to 0.
  form->GenerateMouseEvent(gmeWheel, 100, 100, 0, 0, 0, 20);
  EXPECT_EQ(grid->ScroolTop, 100);
  form->GenerateMouseEvent(gmeWheel, 100, 100, 0, 0, 0, -50);
  EXPECT_EQ(grid->ScroolTop, 0);
}

TEST_F(GridWithoutDisplay, ScroolClampsNegativeAndTooLargeOffsets) {
  SetRows(10);
  grid->Scrool(0, -5);
  EXPECT_EQ(grid->ScroolTop, 0);
  grid->Scrool(0, 1000);
  EXPECT_EQ(grid->ScroolTop, 100);
  grid->Scrool(0, 55);
  EXPECT_EQ(grid->ScroolTop, 55);
  // The thumb stands for the offset: a track of 230 - 34, a thumb of 196 - 100.
  EXPECT_EQ(grid->BarVer->ScroolSizeRoute, 196);
  EXPECT_EQ(grid->BarVer->ScroolSizeBar, 96);
  // The free track is 196 - 96 = 100, the same as the range, so the thumb's top margin equals the
  // offset, 55.
  EXPECT_EQ(grid->BarVer->bBar->MarginTop, 55);
}

TEST_F(GridWithoutDisplay, WideColumnsShowTheHorizontalBarAndBothRangesGrow) {
  SetRows(10);
  form->BeginUpdate();
  // The width is written directly on the column, and the limits are measured again explicitly in
  // the same bracket.
  first->Width = 300;
  grid->UpdateScroolLimits(true);
  form->EndUpdate();
  EXPECT_TRUE(grid->BarHor->Visible);
  EXPECT_TRUE(grid->BarVer->Visible);
  // The horizontal bar takes 16 pixels from the 200-pixel body, leaving 184: 300 - 184 = 116.
  EXPECT_EQ(grid->ScroolHeight, 116);
  // The columns' 150 + 300 = 450, plus the vertical bar's 16, less the grid's 380, gives 86.
  EXPECT_EQ(grid->ScroolWidth, 450 + 16 - 380);
  // The horizontal bar keeps out of the vertical bar's corner.
  EXPECT_EQ(grid->BarHor->MarginRight, 16);
  // A horizontal offset moves the header and the column alike, unlike a vertical one.
  grid->Scrool(30, 0);
  EXPECT_EQ(first->Header->Left, grid->Left - 30);
  EXPECT_EQ(first->Left, grid->Left - 30);
}

// Each press on a bar button moves the offset by one step of 10 pixels. From 95, one step down is
// clamped at the range, 100.
TEST_F(GridWithoutDisplay, BarButtonsStepByScroolStep) {
  SetRows(10);
  TZeltaGUIScroolBar* bar = grid->BarVer;
  bar->bRightBottom->OnMousePress(bar->bRightBottom, &form->MouseParam);
  EXPECT_EQ(grid->ScroolTop, 10);
  bar->bRightBottom->OnMousePress(bar->bRightBottom, &form->MouseParam);
  EXPECT_EQ(grid->ScroolTop, 20);
  bar->bLeftTop->OnMousePress(bar->bLeftTop, &form->MouseParam);
  EXPECT_EQ(grid->ScroolTop, 10);
  grid->Scrool(0, 95);
  bar->bRightBottom->OnMousePress(bar->bRightBottom, &form->MouseParam);
  EXPECT_EQ(grid->ScroolTop, 100);
}

// The free track and the range are both 100, so the pointer's movement maps one to one onto the
// offset. A 2-pixel drag leaves the offset at 0, 35 pixels give 35, and 400 pixels clamp at 100.
TEST_F(GridWithoutDisplay, ThumbDragMovesTheContentByThePointersMovement) {
  SetRows(10);
  TZeltaGUIBox* thumb = grid->BarVer->bBar;
  int x = thumb->Left + thumb->Width / 2, y = thumb->Top + 5;
  form->GenerateMouseEvent(gmePress, x, y, 500 + x, 500 + y, 0, 0);
  form->GenerateMouseEvent(gmeDrag, x, y + 2, 500 + x, 502 + y, 0, 0);
  EXPECT_EQ(grid->ScroolTop, 0);
  form->GenerateMouseEvent(gmeDrag, x, y + 35, 500 + x, 535 + y, 0, 0);
  EXPECT_EQ(grid->ScroolTop, 35);
  form->GenerateMouseEvent(gmeDrag, x, y + 400, 500 + x, 900 + y, 0, 0);
  EXPECT_EQ(grid->ScroolTop, 100);
  // The release ends the drag that the press started.
  form->GenerateMouseEvent(gmeRelease, x, y + 400, 500 + x, 900 + y, 0, 0);
}

// A press and release on row 2 selects it in every column. The other rows keep the odd or even
// style by row number: row 1 is odd, row 0 is even.
TEST_F(GridWithoutDisplay, PressSelectsTheRowAndNewRowsClearTheSelection) {
  SetRows(10);
  TZeltaGUIGridCell* cell = Cell(first, 2);
  form->GenerateMouseEvent(gmePress, cell->Left + 40, cell->Top + 10, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeRelease, cell->Left + 40, cell->Top + 10, 0, 0, 0, 0);
  EXPECT_EQ(grid->SelectedRow, 2);
  EXPECT_EQ(Cell(first, 2)->Fill.ColorARGB, grid->RowStyleSelected.Fill.ColorARGB);
  EXPECT_EQ(Cell(second, 2)->Fill.ColorARGB, grid->RowStyleSelected.Fill.ColorARGB);
  EXPECT_EQ(Cell(first, 1)->Fill.ColorARGB, grid->RowStyleOdd.Fill.ColorARGB);
  EXPECT_EQ(Cell(first, 0)->Fill.ColorARGB, grid->RowStyleEven.Fill.ColorARGB);
  // A press on the header only logs: the header cell is no column's child.
  form->GenerateMouseEvent(gmePress, first->Header->Left + 40, first->Header->Top + 10, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeRelease, first->Header->Left + 40, first->Header->Top + 10, 0, 0, 0, 0);
  EXPECT_EQ(grid->SelectedRow, 2);
  // A new row count drops the selection (-1), and row 2 goes back to the even style.
  SetRows(5);
  EXPECT_EQ(grid->SelectedRow, -1);
  EXPECT_EQ(first->ListObject->Count(), 5u);
  EXPECT_EQ(Cell(first, 2)->Fill.ColorARGB, grid->RowStyleEven.Fill.ColorARGB);
}

// Growing and shrinking the row count makes and deletes cells in every column. Zero rows leave no
// range and hide the bar, and a regrown cell carries its row index in Row.
TEST_F(GridWithoutDisplay, CellsFollowTheRowCountBothWays) {
  SetRows(7);
  EXPECT_EQ(first->ListObject->Count(), 7u);
  SetRows(2);
  EXPECT_EQ(first->ListObject->Count(), 2u);
  EXPECT_EQ(second->ListObject->Count(), 2u);
  SetRows(0);
  EXPECT_EQ(first->ListObject->Count(), 0u);
  EXPECT_FALSE(grid->BarVer->Visible);
  SetRows(4);
  EXPECT_EQ(first->ListObject->Count(), 4u);
  EXPECT_EQ(Cell(first, 3)->Row, 3u);
}

TEST_F(GridWithoutDisplay, ColumnsAreNumberedAndTheHeaderShowsTheCaption) {
  SetRows(1);
  EXPECT_EQ(first->ColumnIndex, 0u);
  EXPECT_EQ(second->ColumnIndex, 1u);
  EXPECT_STREQ(first->Header->lInfo->Text.Text(), "first");
  EXPECT_EQ(first->Header->Width, 150);
  // Headers sit side by side by column width: the second starts 150 pixels after the first.
  EXPECT_EQ(second->Header->Left, first->Header->Left + 150);
  EXPECT_EQ(first->Header->Fill.ColorARGB, grid->HeaderStyle.Fill.ColorARGB);
  form->BeginUpdate();
  grid->ShowHeader = false;
  form->EndUpdate();
  EXPECT_FALSE(first->Header->Visible);
}

// Both paths clean the text: row 0 goes through the UTF-8 setter, while row 1 is added raw. In
// both, control characters other than the line break become '?', and the carriage return right
// before a line break is dropped.
TEST_F(GridWithoutDisplay, CellTextsAreDrawnAsText) {
  grid->OnGetValue = ProviderText;
  SetRows(2);
  EXPECT_STREQ(Cell(first, 0)->lInfo->Text.Text(), "Jo\xe3o?Silva?[31m");
  EXPECT_STREQ(Cell(first, 1)->lInfo->Text.Text(), "line?one\nline two");
}

// No bar while the grid is hidden. Making it visible inside a bracket measures the ten rows then:
// range 100 and a 200-pixel clip, as in the first test.
TEST_F(GridWithoutDisplay, RowsSetWhileTheGridIsHiddenAreMeasuredWhenItShows) {
  grid->Visible = false;
  SetRows(10);
  EXPECT_FALSE(grid->BarVer->Visible);
  form->BeginUpdate();
  grid->Visible = true;
  form->EndUpdate();
  EXPECT_TRUE(grid->BarVer->Visible);
  EXPECT_EQ(grid->ScroolHeight, 100);
  EXPECT_EQ(grid->ParentScrool->CutHeight, 200);
  EXPECT_EQ(first->ListObject->Count(), 10u);
}

// The current group box is kept per thread. A layout that makes cells on one thread leaves that
// thread's open group, and every other thread's, as they were.
TEST_F(GridWithoutDisplay, LayingOutCellsLeavesEveryThreadsGroupBoxAlone) {
  TZeltaGUIBox* mine = NewBox(form, "mine", gtlNone, 10, 10);
  mine->BeginGroup();
  // Another thread builds rows meanwhile, with a group box of its own open.
  std::thread other([&] {
    TZeltaGUIBox* theirs = NewBox(form, "theirs", gtlNone, 10, 10);
    theirs->BeginGroup();
    SetRows(6);
    EXPECT_EQ(DefaultZeltaGUI->GetCurrentGroup(), theirs);
    theirs->EndGroup();
  });
  other.join();
  SetRows(8);
  EXPECT_EQ(DefaultZeltaGUI->GetCurrentGroup(), mine);
  mine->EndGroup();
  EXPECT_EQ(first->ListObject->Count(), 8u);
}

// Each handler gets either nothing or a plain box that is not the kind of object it handles. None
// of them scrolls the grid or changes its selection.
TEST_F(GridWithoutDisplay, HandlersGivenTheWrongObjectsChangeNothing) {
  SetRows(10);
  TZeltaGUIBox* stray = NewBox(form, "stray", gtlNone, 10, 10);
  TZeltaGUIScrool_MouseOnScroll(nullptr, 0, 1);
  TZeltaGUIScrool_MouseOnScroll(stray, 0, 1);
  TZeltaGUIScroolBar_ButtonPress(nullptr, &form->MouseParam);
  TZeltaGUIScroolBar_ButtonPress(stray, &form->MouseParam);
  TZeltaGUIScroolBar_BarMovePress(stray, &form->MouseParam);
  TZeltaGUIGridCell_ButtonPress(nullptr, &form->MouseParam);
  TZeltaGUIGridCell_ButtonPress(stray, &form->MouseParam);
  TZeltaGUISplitter_OnResize(nullptr);
  TZeltaGUISplitter_OnResize(stray);
  EXPECT_EQ(grid->ScroolTop, 0);
  EXPECT_EQ(grid->SelectedRow, -1);
}

// Columns are items of the grid's scroll layout, and their headers are items of the header layout.
// Deleting a column removes one header as well, and later row counts still reach the remaining
// column.
TEST_F(GridWithoutDisplay, DeletingAColumnTakesItsHeaderAlong) {
  SetRows(3);
  uint64_t headers = grid->ParentHeader->ListObject->Count();
  ASSERT_TRUE(grid->ParentScrool->ListObject->DeleteObject(second, false));
  EXPECT_EQ(grid->ParentHeader->ListObject->Count(), headers - 1);
  SetRows(4);
  EXPECT_EQ(first->ListObject->Count(), 4u);
}

// A second form with a bare scroll container shows the same ranges and clip as the grid, without
// rows or a header.
TEST_F(GridWithoutDisplay, PlainScrollContainerMovesItsContentAndKeepsItsClip) {
  TZeltaGUIForm* plainForm = NewExecutingForm(300, 200);
  TZeltaGUIScrool* scrool = new TZeltaGUIScrool(plainForm);
  scrool->Align = gtlClient;
  plainForm->Redraw();
  // The content layout is made by the first measuring; content goes into it.
  scrool->UpdateScroolLimits(false);
  ASSERT_NE(scrool->ParentScrool, nullptr);
  TZeltaGUIBox* content = NewBox(scrool->ParentScrool, "content", gtlTop, 0, 500);
  plainForm->BeginUpdate();
  // The content was added after the first measure, so the limits are measured again: 500 - 200 =
  // 300.
  scrool->UpdateScroolLimits(true);
  plainForm->EndUpdate();
  EXPECT_TRUE(scrool->BarVer->Visible);
  EXPECT_FALSE(scrool->BarHor->Visible);
  EXPECT_EQ(scrool->ScroolHeight, 300);
  // Plain content: three times the step a wheel unit.
  plainForm->GenerateMouseEvent(gmeWheel, 50, 50, 0, 0, 0, 4);
  // Four units of 30 pixels (three steps of 10) give 120, and the content box moves up by the same
  // amount.
  EXPECT_EQ(scrool->ScroolTop, 120);
  EXPECT_EQ(content->Top, -120);
  // The clip stays over the container, beside the bar.
  EXPECT_EQ(scrool->ParentScrool->CutTop, 0);
  EXPECT_EQ(scrool->ParentScrool->CutHeight, 200);
  EXPECT_EQ(scrool->ParentScrool->CutWidth, 300 - 16);
  // This form is not the fixture's, so the test deletes it itself.
  delete plainForm;
}
