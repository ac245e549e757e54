// Tab control and splitter without a display: which page shows, and how a splitter drag resizes
// its object (through the form's own mouse dispatch).
#include <atomic>
#include <ostream>

#include "GuiTestSupport.h"
#include "TZeltaGUISplitter.h"
#include "TZeltaGUITabControl.h"

namespace {

// Creates a tab page under the given parent and tags it with a debug name. The tests free only the
// form, never the page itself.
TZeltaGUITabItem* NewPage(TZeltaGUIObjectVisual* parent, const char* name) {
  TZeltaGUITabItem* page = new TZeltaGUITabItem(parent);
  page->DebugMarkName = name;
  return page;
}

// Counts OnResize callbacks across the splitter cases. The counter is global, so each case zeroes
// it before it builds its form.
std::atomic<int> ResizeCalls{0};
void CountResize(TZeltaGUIObject*) { ++ResizeCalls; }

}  // namespace

using TabControl = GuiRootTest;

// Nothing sets ActiveTab here, so the Redraw must pick the first TZeltaGUITabItem child, show it
// and hide the other page. The shown page is then sized to the whole 400 x 300 area.
TEST_F(TabControl, WithoutActiveTabTheFirstPageShows) {
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUITabControl* tabs = new TZeltaGUITabControl(form);
  TZeltaGUITabItem* first = NewPage(tabs, "first");
  TZeltaGUITabItem* second = NewPage(tabs, "second");
  form->Redraw();
  EXPECT_EQ(tabs->ActiveTab, first);
  EXPECT_TRUE(first->Visible);
  EXPECT_FALSE(second->Visible);
  // The shown page fills the control.
  EXPECT_EQ(first->Width, 400);
  EXPECT_EQ(first->Height, 300);
  delete form;
}

// The assertions run right after EndUpdate with no further Redraw. So switching the page inside
// the update bracket must already have shown the second page and laid out its contents.
TEST_F(TabControl, SettingActiveTabSwitchesThePage) {
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUITabControl* tabs = new TZeltaGUITabControl(form);
  TZeltaGUITabItem* first = NewPage(tabs, "first");
  TZeltaGUITabItem* second = NewPage(tabs, "second");
  // The box is created with width 0 and top alignment. The expected width of 400 therefore comes
  // from the layout of the newly shown page.
  TZeltaGUIBox* inside = NewBox(second, "second.box", gtlTop, 0, 40);
  form->Redraw();
  form->BeginUpdate();
  tabs->ActiveTab = second;
  form->EndUpdate();
  EXPECT_FALSE(first->Visible);
  EXPECT_TRUE(second->Visible);
  EXPECT_TRUE(inside->CheckObjectIsVisible());
  EXPECT_EQ(inside->Width, 400);
  delete form;
}

// The stray box is the first child, but it is not a TZeltaGUITabItem. It must be hidden, and it
// must not become ActiveTab; the page created after it is chosen instead.
TEST_F(TabControl, AChildThatIsNoPageIsHidden) {
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUITabControl* tabs = new TZeltaGUITabControl(form);
  TZeltaGUIBox* stray = NewBox(tabs, "stray", gtlTop, 0, 40);
  TZeltaGUITabItem* page = NewPage(tabs, "page");
  form->Redraw();
  EXPECT_FALSE(stray->Visible);
  EXPECT_EQ(tabs->ActiveTab, page);
  EXPECT_TRUE(page->Visible);
  delete form;
}

namespace {

// Type goes straight into SplitterType. In the table below, 1 changes only the width, 2 only the
// height and 3 both. Resized says whether OnResize should fire once or not at all.
struct SplitterCase {
  const char* Name;
  uint32_t Type;
  int MoveX, MoveY;
  int ExpectedWidth, ExpectedHeight;
  bool Resized;
};

// Makes gtest print a failing parameter by its case name instead of as raw bytes.
void PrintTo(const SplitterCase& c, std::ostream* out) { *out << c.Name; }

// The resized box starts 100 x 80; the splitter is 2 pixels wide.
const SplitterCase kSplitterCases[] = {
    {"WiderByThePointersMovement", 1, 40, 15, 140, 80, true},
    {"NarrowerByThePointersMovement", 1, -30, 0, 70, 80, true},
    {"BelowTheMinimumStopsAtTen", 1, -95, 0, 10, 80, true},
    {"FarBelowZeroStopsAtTen", 1, -500, 0, 10, 80, true},
    {"NoMovementChangesNothing", 1, 0, 25, 100, 80, false},
    {"HeightOnly", 2, 40, -20, 100, 60, true},
    {"HeightBelowTheMinimumStopsAtTen", 2, 0, -200, 100, 10, true},
    {"BothDimensions", 3, 25, 5, 125, 85, true},
};

// Combines the GuiRootTest fixture with one SplitterCase per instantiation.
class SplitterDrag : public GuiRootTest, public ::testing::WithParamInterface<SplitterCase> {};

}  // namespace

// Worked examples: "Wider" gives 100 + 40 = 140. "BelowTheMinimum" gives 100 - 95 = 5, which is
// raised to 10. "NoMovement" moves only Y by 25, but type 1 watches X, so the size stays and
// OnResize is not called.
TEST_P(SplitterDrag, ResizesItsObject) {
  const SplitterCase& c = GetParam();
  ResizeCalls = 0;
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUIBox* resized = NewBox(form, "resized", gtlNone, 100, 80);
  resized->Left = 10;
  resized->Top = 10;
  // The splitter is told to resize the box. It lies at (200, 200) and measures 2 x 40, so the
  // press at (201, 210) lands inside it.
  TZeltaGUISplitter* splitter = new TZeltaGUISplitter(form, resized);
  splitter->DebugMarkName = "splitter";
  splitter->SplitterType = c.Type;
  splitter->Align = gtlNone;
  splitter->Left = 200;
  splitter->Top = 200;
  splitter->Width = 2;
  splitter->Height = 40;
  splitter->OnResize = CountResize;
  form->Redraw();
  // Press on the splitter, then two drags: the first notes the size, the second resizes.
  form->GenerateMouseEvent(gmePress, 201, 210, 501, 510, 0, 0);
  // This first drag is at the press point. It only notes the starting size, so the resize comes
  // from the next event.
  form->GenerateMouseEvent(gmeDrag, 201, 210, 501, 510, 0, 0);
  form->GenerateMouseEvent(gmeDrag, 201 + c.MoveX, 210 + c.MoveY, 501 + c.MoveX, 510 + c.MoveY, 0, 0);
  form->GenerateMouseEvent(gmeRelease, 201 + c.MoveX, 210 + c.MoveY, 501 + c.MoveX, 510 + c.MoveY, 0, 0);
  EXPECT_EQ(resized->Width, c.ExpectedWidth);
  EXPECT_EQ(resized->Height, c.ExpectedHeight);
  // OnResize must fire exactly once when a dimension changed and never when nothing changed.
  EXPECT_EQ(ResizeCalls.load(), c.Resized ? 1 : 0);
  delete form;
}

// The case name becomes the test-name suffix, so every Name must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, SplitterDrag, ::testing::ValuesIn(kSplitterCases),
                         [](const ::testing::TestParamInfo<SplitterCase>& row) { return std::string(row.param.Name); });

// The arguments are the size, the movement and the handle width. The results show a floor of the
// larger of 10 and the handle width: 100 - 95 = 5 becomes 10 with width 2 and 14 with width 14;
// 100 - 90 = 10 becomes 12 with width 12; 100 + 5 gives 105.
TEST_F(TabControl, SplitterWiderThanTheMinimumKeepsItsOwnWidth) {
  // A handle wider than 10 pixels never leaves its object narrower than itself.
  EXPECT_EQ(TZeltaGUISplitter_DraggedSize(100, -95, 2), 10);
  EXPECT_EQ(TZeltaGUISplitter_DraggedSize(100, -95, 14), 14);
  EXPECT_EQ(TZeltaGUISplitter_DraggedSize(100, -90, 12), 12);
  EXPECT_EQ(TZeltaGUISplitter_DraggedSize(100, 5, 14), 105);
}

// After ObjResize is cleared, the handler is called with no object, a null parameter and a null
// splitter. Each call must return without changing the form's 400-pixel width.
TEST_F(TabControl, SplitterWithoutObjectOrParameterDoesNothing) {
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUISplitter* splitter = new TZeltaGUISplitter(form, nullptr);
  // Without an object of its own it resizes its parent.
  EXPECT_EQ(splitter->ObjResize, form);
  splitter->ObjResize = nullptr;
  // Zero-initialized, with only LastEvent set, so that the drag branch is the one reached.
  TZeltaGUIMouseParam mouse{};
  mouse.LastEvent = gmeDrag;
  TZeltaGUISplitter_MouseMovePress(splitter, &mouse);
  TZeltaGUISplitter_MouseMovePress(splitter, nullptr);
  TZeltaGUISplitter_MouseMovePress(nullptr, &mouse);
  EXPECT_EQ(form->Width, 400);
  delete form;
}
