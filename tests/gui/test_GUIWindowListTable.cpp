// Lists in a real window (Xvfb, xdotool wheel clicks), as many rows as fit, one more, and forty:
// the vertical bar shows only when the rows are taller than the view, the range is the rows less
// the view, a wheel step moves one row, and the last row can be scrolled to the view's bottom
// edge and no further. Read from the frames' object lists and from the grid itself.
#include <chrono>
#include <ostream>
#include <string>

#include "TZeltaGUIGrid.h"
#include "TZeltaGUIScroolBar.h"
#include "WindowTestSupport.h"

namespace {

// The failure limit of a wait for a frame (the pointer's events and the repaints they cause come
// much later on a loaded machine under ThreadSanitizer than they do here otherwise).
const int kFrameBoundSeconds = 60;

// Form 400 x 250, grid margins 10: 380 x 230, a 30-pixel header, a view of 200 below it that
// starts 40 pixels from the window's top; rows of 30.
const int kFormWidth = 400;
const int kFormHeight = 250;
const int kViewTop = 40;
const int kViewHeight = 200;
const int kRowHeight = 30;

void CellText(TZeltaGUIGridColum*, int columnIndex, int row, TZeltaMemory* value) {
  value->AddFormat("r%dc%d", row, columnIndex);
}

class ListForm : public ScriptedForm {
 public:
  explicit ListForm(std::function<void(ScriptedForm&)> script) : ScriptedForm(std::move(script)) {
    Width = kFormWidth;
    Height = kFormHeight;
    grid = new TZeltaGUIGrid(this);
    grid->OnGetValue = CellText;
    for (const char* name : {"column.first", "column.second"}) {
      TZeltaGUIGridColum* column = new TZeltaGUIGridColum(grid);
      column->DebugMarkName = name;
      column->Caption.Add(name);
      column->Width = 150;
    }
  }
  TZeltaGUIGrid* grid;
};

struct ListCase {
  const char* Name;
  uint32_t Rows;
  bool BarShown;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.Name; }

const ListCase kListCases[] = {
    {"RowsThatFit", kViewHeight / kRowHeight, false},
    {"OneRowMoreThanFits", kViewHeight / kRowHeight + 1, true},
    {"FortyRows", 40, true},
};

const ScreenObject* FindText(const ScreenFrame& frame, const std::string& text) {
  for (const ScreenObject& object : frame.Objects)
    if (object.Name == "TZeltaGUIGridCell.lInfo" && object.Text == text) return &object;
  return nullptr;
}

class ListTable : public WindowTest, public ::testing::WithParamInterface<ListCase> {
 protected:
  // Sends wheel clicks over the grid and returns the first frame after them whose first row sits
  // `offset` pixels above the view's top (when it never comes, the test fails with the last one).
  ScreenFrame Wheel(const ScreenFrame& from, int button, int clicks, int offset) {
    int x = 0, y = 0;
    EXPECT_TRUE(ObjectCentreOnScreen(from, "TZeltaGUIGrid", &x, &y));
    std::vector<std::string> arguments = {"mousemove", std::to_string(x), std::to_string(y)};
    for (int i = 0; i < clicks; ++i) arguments.insert(arguments.end(), {"click", std::to_string(button)});
    EXPECT_TRUE(RunXdotool(server.DisplayName(), arguments));
    ScreenFrame frame = from;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFrameBoundSeconds);
    while (std::chrono::steady_clock::now() < end) {
      ScreenFrame next;
      if (!frames->WaitForFrameAfter(frame.Number, 500, &next)) continue;
      frame = next;
      const ScreenObject* cell = frame.Find("TZeltaGUIGridCell");
      if (cell && cell->Top == kViewTop - offset) return frame;
    }
    ADD_FAILURE() << "no frame with the first row " << offset << " pixels up";
    return frame;
  }
};

TEST_P(ListTable, BarRangeWheelStepAndLastRow) {
  const ListCase& c = GetParam();
  const int content = static_cast<int>(c.Rows) * kRowHeight;
  const int range = content > kViewHeight ? content - kViewHeight : 0;
  ListForm form([&](ScriptedForm& self) {
    ListForm& f = static_cast<ListForm&>(self);
    QuietFrame("TZeltaGUIGrid");
    f.BeginUpdate();
    f.grid->SetRowCount(c.Rows);
    f.EndUpdate();
    ScreenFrame shown = QuietFrame("TZeltaGUIGrid");
    EXPECT_EQ(shown.Find("BarVer") != nullptr, c.BarShown);
    EXPECT_EQ(shown.Find("BarHor"), nullptr);
    EXPECT_EQ(f.ReadLocked(f.grid->BarVer->Visible), c.BarShown);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolHeight), range);
    const ScreenObject* first = FindText(shown, "r0c0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Top, kViewTop);

    // One wheel step: one row, or what is left of the range.
    const int step = range < kRowHeight ? range : kRowHeight;
    ScreenFrame stepped = Wheel(shown, 5, 1, step);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), step);
    first = FindText(stepped, "r0c0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Top, kViewTop - step);

    // Far past the end: the last row's bottom edge at the view's, and no further.
    ScreenFrame bottom = Wheel(stepped, 5, static_cast<int>(c.Rows) + 5, range);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), range);
    const ScreenObject* last = FindText(bottom, "r" + std::to_string(c.Rows - 1) + "c0");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Top + kRowHeight, kViewTop + (c.BarShown ? kViewHeight : content));
    // Two more steps down, then one up: the frame after the up step shows the list one row
    // (or the whole range) up from the end, so the steps down moved nothing.
    ScreenFrame again = Wheel(bottom, 5, 2, range);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), range);
    const int up = range < kRowHeight ? 0 : range - kRowHeight;
    ScreenFrame back = Wheel(again, 4, 1, up);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), up);

    // And back to the top.
    Wheel(back, 4, static_cast<int>(c.Rows) + 5, 0);
    EXPECT_EQ(f.ReadLocked(f.grid->ScroolTop), 0);
    self.Close(62);
  });
  EXPECT_EQ(form.ShowModal(), 62);
}

INSTANTIATE_TEST_SUITE_P(Rows, ListTable, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.Name); });

}  // namespace
