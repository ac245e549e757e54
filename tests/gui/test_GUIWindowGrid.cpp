// The grid in a real window (Xvfb, xdotool): its vertical bar, the wheel, the bar's buttons and
// thumb, the selected row, a column dragged narrower than it may be, and a job thread changing
// the rows while the grid repaints.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TZeltaGUIGrid.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIScroolBar.h"
#include "TZeltaGUISplitter.h"
#include "WindowTestSupport.h"

namespace {

// The failure limit of a wait for a frame (the pointer's events and the repaints they cause come
// much later on a loaded machine under ThreadSanitizer than they do here otherwise).
const int kFrameBoundSeconds = 60;

const uint32_t kSelectedFill = 0x95CBFF;
// Form 400 x 250, grid margins 10: the grid is 380 x 230, its header 30 high, so its content
// area is 200 high and starts 40 pixels from the window's top.
const int kFormWidth = 400;
const int kFormHeight = 250;
const int kContentTop = 40;

std::atomic<int> RowsOutOfRange{0};

void CellText(TZeltaGUIGridColum* colum, int columnIndex, int row, TZeltaMemory* value) {
  if (!colum || !colum->Grid || row < 0 || static_cast<uint32_t>(row) >= colum->Grid->RowCount) ++RowsOutOfRange;
  value->AddFormat("r%dc%d", row, columnIndex);
}

// The object of that name showing that text (several cells share a name), or null.
const ScreenObject* FindText(const ScreenFrame& frame, const std::string& name, const std::string& text) {
  for (const ScreenObject& object : frame.Objects)
    if (object.Name == name && object.Text == text) return &object;
  return nullptr;
}

// xdotool arguments: press at (x, y), move in spaced steps to (x + dx, y + dy), release when asked.
std::vector<std::string> DragSteps(int x, int y, int dx, int dy, bool release) {
  std::vector<std::string> arguments = {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
  for (int step : {1, 2, 4, 8}) {
    arguments.insert(arguments.end(), {"sleep", "0.15", "mousemove", std::to_string(x + dx * step / 8),
                                       std::to_string(y + dy * step / 8)});
  }
  arguments.insert(arguments.end(), {"sleep", "0.15"});
  if (release) arguments.insert(arguments.end(), {"mouseup", "1"});
  return arguments;
}

uint32_t PixelOf(const ScreenFrame& frame, int x, int y) {
  uint32_t rgb = 0xDEADBEEF;
  EXPECT_TRUE(ReadPixel(frame.PngPath, x, y, &rgb)) << frame.PngPath;
  return rgb;
}

// The top of the first row drawn in the given fill colour, scanning down the column at x.
int FirstRowOfColour(const ScreenFrame& frame, int x, uint32_t rgb) {
  for (int y = kContentTop; y < kFormHeight; ++y)
    if (PixelOf(frame, x, y) == rgb) return y;
  return -1;
}

class GridForm : public ScriptedForm {
 public:
  explicit GridForm(std::function<void(ScriptedForm&)> script) : ScriptedForm(std::move(script)) {
    Width = kFormWidth;
    Height = kFormHeight;
    grid = new TZeltaGUIGrid(this);
    grid->OnGetValue = CellText;
    first = new TZeltaGUIGridColum(grid);
    first->DebugMarkName = "column.first";
    first->Caption.Add("First");
    first->Width = 150;
    second = new TZeltaGUIGridColum(grid);
    second->DebugMarkName = "column.second";
    second->Caption.Add("Second");
    second->Width = 150;
  }
  // Rows set while the form shows, inside the update bracket, as the application does.
  void SetRows(uint32_t rows) {
    BeginUpdate();
    grid->SetRowCount(rows);
    EndUpdate();
  }
  TZeltaGUIGrid* grid;
  TZeltaGUIGridColum* first;
  TZeltaGUIGridColum* second;
};

}  // namespace

class WindowGrid : public WindowTest {
 protected:
  // The first frame painted after the given one that shows what is awaited.
  ScreenFrame FrameAfter(uint32_t afterNumber, const std::function<bool(const ScreenFrame&)>& shows,
                         const std::string& awaited) {
    ScreenFrame frame;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFrameBoundSeconds);
    uint32_t after = afterNumber;
    while (std::chrono::steady_clock::now() < end) {
      if (!frames->WaitForFrameAfter(after, 500, &frame)) continue;
      after = frame.Number;
      if (shows(frame)) return frame;
    }
    ADD_FAILURE() << "no frame with " << awaited;
    return frame;
  }
  // The first frame painted after the given one in which the row-0 cell's top is at the offset.
  ScreenFrame FrameWithFirstRowAt(int top, uint32_t afterNumber) {
    return FrameAfter(
        afterNumber,
        [top](const ScreenFrame& frame) {
          const ScreenObject* cell = frame.Find("TZeltaGUIGridCell");
          return cell && cell->Top == top;
        },
        "the first row at " + std::to_string(top));
  }
};

TEST_F(WindowGrid, TenRowsInTwoHundredPixelsScrollByTheWheelStep) {
  GridForm form([&](ScriptedForm& self) {
    GridForm& f = static_cast<GridForm&>(self);
    QuietFrame("TZeltaGUIGrid");
    f.SetRows(10);
    ScreenFrame shown = QuietFrame("BarVer");
    EXPECT_TRUE(f.ReadLocked(f.grid->BarVer->Visible));
    EXPECT_FALSE(f.ReadLocked(f.grid->BarHor->Visible));
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolHeight), 100);
    EXPECT_EQ(shown.Find("TZeltaGUIGridCell")->Top, kContentTop);
    const ScreenObject* firstText = FindText(shown, "TZeltaGUIGridCell.lInfo", "r0c0");
    ASSERT_NE(firstText, nullptr);
    EXPECT_EQ(firstText->Top, kContentTop);
    EXPECT_NE(FindText(shown, "TZeltaGUIGridCell.lInfo", "r9c1"), nullptr);
    EXPECT_NE(FindText(shown, "TZeltaGUIGridCell.lInfo", "First"), nullptr);
    // Row 3 selected by a click: its blue band is the mark the wheel moves.
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(shown, "column.first", &x, &y));
    int rowThreeY = shown.WindowY + kContentTop + 3 * 30 + 15;
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(rowThreeY), "click", "1"}));
    const int markX = 140;  // right of the short cell texts
    ScreenFrame selected = FrameAfter(
        shown.Number, [&](const ScreenFrame& frame) { return FirstRowOfColour(frame, markX, kSelectedFill) >= 0; },
        "a selected row");
    EXPECT_EQ(f.ReadLocked(f.grid->SelectedRow), 3);
    EXPECT_EQ(FirstRowOfColour(selected, markX, kSelectedFill), kContentTop + 90 + 1);  // inside the border
    // One wheel step down: one row, 30 pixels.
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"click", "5"}));
    ScreenFrame scrolled = FrameWithFirstRowAt(kContentTop - 30, selected.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 30);
    EXPECT_EQ(FirstRowOfColour(scrolled, markX, kSelectedFill), kContentTop + 60 + 1);
    // The band is the row less its one-pixel border.
    EXPECT_EQ(PixelOf(scrolled, markX, kContentTop + 60 + 28), kSelectedFill);
    EXPECT_NE(PixelOf(scrolled, markX, kContentTop + 60 + 29), kSelectedFill);
    // The header stays in place and covers nothing of the rows' clip.
    const ScreenObject* header = scrolled.Find("TZeltaGUIGridColum.Header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Top, 10);
    self.Close(60);
  });
  EXPECT_EQ(form.ShowModal(), 60);
}

TEST_F(WindowGrid, WheelStopsAtTheEndsOfTheRange) {
  GridForm form([&](ScriptedForm& self) {
    GridForm& f = static_cast<GridForm&>(self);
    QuietFrame("TZeltaGUIGrid");
    f.SetRows(10);
    ScreenFrame shown = QuietFrame("BarVer");
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(shown, "column.first", &x, &y));
    std::vector<std::string> down = {"mousemove", std::to_string(x), std::to_string(y)};
    for (int i = 0; i < 14; ++i) down.insert(down.end(), {"click", "5"});
    ASSERT_TRUE(RunXdotool(server.DisplayName(), down));
    FrameWithFirstRowAt(kContentTop - 100, shown.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 100);
    ScreenFrame bottom = QuietFrame("BarVer");
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"click", "4", "click", "4", "click", "4", "click", "4", "click", "4",
                                                  "click", "4", "click", "4", "click", "4", "click", "4", "click", "4",
                                                  "click", "4", "click", "4"}));
    FrameWithFirstRowAt(kContentTop, bottom.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 0);
    self.Close(61);
  });
  EXPECT_EQ(form.ShowModal(), 61);
}

TEST_F(WindowGrid, BarButtonsStepAndTheThumbFollowsThePointer) {
  GridForm form([&](ScriptedForm& self) {
    GridForm& f = static_cast<GridForm&>(self);
    QuietFrame("TZeltaGUIGrid");
    f.SetRows(10);
    ScreenFrame shown = QuietFrame("ScroolBar.bBar");
    // The thumb: a track of 230 - 34 = 196 less the range of 100.
    EXPECT_EQ(shown.Find("ScroolBar.bBar")->Height, 96);
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(shown, "ScroolBar.bRightBottom", &x, &y));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    ScreenFrame down = FrameWithFirstRowAt(kContentTop - 10, shown.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 10);
    ASSERT_TRUE(ObjectCentreOnScreen(down, "ScroolBar.bLeftTop", &x, &y));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    ScreenFrame up = FrameWithFirstRowAt(kContentTop, down.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 0);
    // The thumb dragged 40 pixels down moves the content 40 pixels; past the end it stops.
    ASSERT_TRUE(ObjectCentreOnScreen(up, "ScroolBar.bBar", &x, &y));
    // Queued pointer motions are merged into the last one: the moves are spaced so that a drag
    // event comes before the last (the first one after the press only notes where the drag began).
    ASSERT_TRUE(RunXdotool(server.DisplayName(), DragSteps(x, y, 0, 40, false)));
    ScreenFrame dragged = FrameWithFirstRowAt(kContentTop - 40, up.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 40);
    EXPECT_EQ(dragged.Find("ScroolBar.bBar")->Top, up.Find("ScroolBar.bBar")->Top + 40);
    // Further down than the range reaches (the pointer stays inside the window).
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y + 150), "sleep",
                                                  "0.1", "mouseup", "1"}));
    FrameWithFirstRowAt(kContentTop - 100, dragged.Number);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 100);
    self.Close(62);
  });
  EXPECT_EQ(form.ShowModal(), 62);
}

TEST_F(WindowGrid, ColumnDraggedBelowItsMinimumStopsThere) {
  GridForm form([&](ScriptedForm& self) {
    GridForm& f = static_cast<GridForm&>(self);
    QuietFrame("TZeltaGUIGrid");
    f.SetRows(3);
    ScreenFrame shown = QuietFrame("GTC_ZeltaGUISplitter");
    const ScreenObject* splitter = shown.Find("GTC_ZeltaGUISplitter");
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->Width, 2);
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(shown, "GTC_ZeltaGUISplitter", &x, &y));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), DragSteps(x, y, -148, 0, true)));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFrameBoundSeconds);
    ScreenFrame frame = shown;
    while (std::chrono::steady_clock::now() < end) {
      ScreenFrame later;
      if (frames->WaitForFrameAfter(frame.Number, 500, &later)) frame = later;
      const ScreenObject* column = frame.Find("column.first");
      if (column && column->Width == 10) break;
    }
    EXPECT_EQ(f.ReadLocked(f.first->Width), 10);
    EXPECT_EQ(frame.Find("column.first")->Width, 10);
    EXPECT_EQ(frame.Find("TZeltaGUIGridColum.Header")->Width, 10);
    // The second column follows right after the narrowed first one.
    EXPECT_EQ(frame.Find("column.second")->Left, frame.Find("column.first")->Left + 10);
    self.Close(63);
  });
  EXPECT_EQ(form.ShowModal(), 63);
}

TEST_F(WindowGrid, JobThreadChangingRowsWhileTheGridRepaints) {
  const int kRounds = 200;
  RowsOutOfRange = 0;
  XTestPointer pointer;
  std::string error;
  ASSERT_TRUE(pointer.Open(server.DisplayName(), &error)) << error;
  GridForm form([&](ScriptedForm& self) {
    GridForm& f = static_cast<GridForm&>(self);
    ScreenFrame shown = QuietFrame("TZeltaGUIGrid");
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(shown, "TZeltaGUIGrid", &x, &y));
    pointer.MoveTo(x, y);
    std::atomic<bool> jobDone{false};
    // The job thread sets the rows as the application's job thread does.
    std::thread job([&] {
      for (int round = 0; round < kRounds; ++round) f.SetRows(static_cast<uint32_t>((round * 7) % 23));
      f.SetRows(12);
      jobDone = true;
    });
    // Meanwhile the worker repaints and the main thread scrolls with the wheel.
    int steps = 0;
    while (!jobDone.load()) {
      f.BeginUpdate();
      f.EndUpdate();
      pointer.Click(steps++ % 3 == 0 ? 4 : 5);
    }
    job.join();
    f.BeginUpdate();
    f.EndUpdate();
    EXPECT_EQ(f.grid->RowCount, 12u);
    EXPECT_EQ(f.first->ListObject->Count(), 12u);
    EXPECT_EQ(f.second->ListObject->Count(), 12u);
    self.Close(64);
  });
  EXPECT_EQ(form.ShowModal(), 64);
  EXPECT_EQ(RowsOutOfRange.load(), 0);
}
