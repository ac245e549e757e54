// Docking layout without a display: a parent's size and children with alignments, margins and
// sizes give the children's rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "GuiTestSupport.h"

namespace {

// Equality and the stream operator below let EXPECT_EQ compare rectangles and print both of them
// when they differ.
struct Rect {
  int Left, Top, Width, Height;
  bool operator==(const Rect& other) const {
    return Left == other.Left && Top == other.Top && Width == other.Width && Height == other.Height;
  }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.Left << ", " << r.Top << ", " << r.Width << ", " << r.Height << ")";
}

struct Child {
  TZeltaGUIAlignLayout Align;
  // The rectangle is also placed on the box before layout, so the None and unknown cases can show
  // that it is kept.
  Rect Start;  // the rectangle before layout (kept where the alignment keeps it)
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  bool Visible = true;
};

struct LayoutCase {
  const char* Name;
  int FormWidth, FormHeight;
  std::vector<Child> Children;
  std::vector<Rect> Expected;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.Name; }

// A child at 0,0 with the given size, no margins, and visible.
Child Make(TZeltaGUIAlignLayout align, int width, int height) { return Child{align, {0, 0, width, height}}; }

Child WithMargins(Child child, int left, int top, int right, int bottom) {
  child.MarginLeft = left;
  child.MarginTop = top;
  child.MarginRight = right;
  child.MarginBottom = bottom;
  return child;
}

Child Hidden(Child child) {
  child.Visible = false;
  return child;
}

// Children are laid out in table order from the free area. In TopLeftClient, the 40-pixel top
// strip leaves 460 of height, the left child takes 190 of that, and the client gets 900 - 190 =
// 710 by 460. A second client finds no area left: 0 - 5 - 3 = -8 wide and 0 - 7 - 2 = -9 high.
// Centering in 101 x 51 halves each size separately: 101/2 - 50/2 = 25 and 51/2 - 20/2 = 15.
const LayoutCase kCases[] = {
    {"TopLeftClient", 900, 500,
     {Make(gtlTop, 0, 40), Make(gtlLeft, 190, 0), Make(gtlClient, 0, 0)},
     {{0, 0, 900, 40}, {0, 40, 190, 460}, {190, 40, 710, 460}}},
    {"ClientAddedFirstStillFillsTheRest", 900, 500,
     {Make(gtlClient, 0, 0), Make(gtlTop, 0, 40), Make(gtlLeft, 190, 0)},
     {{190, 40, 710, 460}, {0, 0, 900, 40}, {0, 40, 190, 460}}},
    {"SecondClientGetsAnEmptyArea", 900, 500,
     {Make(gtlClient, 0, 0), WithMargins(Make(gtlClient, 0, 0), 5, 7, 3, 2)},
     {{0, 0, 900, 500}, {5, 7, -8, -9}}},
    {"CenterTakesTheIntegerHalvesSeparately", 101, 51,
     {Make(gtlCenter, 50, 20)},
     {{25, 15, 50, 20}}},
    {"BottomBeforeTopKeepsBothStrips", 900, 500,
     {Make(gtlBottom, 0, 30), Make(gtlTop, 0, 40), Make(gtlLeft, 100, 0), Make(gtlClient, 0, 0)},
     {{0, 470, 900, 30}, {0, 0, 900, 40}, {0, 40, 100, 430}, {100, 40, 800, 430}}},
    {"RightWithMarginsNarrowsTheRest", 900, 500,
     {WithMargins(Make(gtlRight, 100, 0), 4, 2, 6, 3), Make(gtlClient, 0, 0)},
     {{794, 2, 100, 495}, {0, 0, 790, 500}}},
    {"TopMarginsMoveTheNextStrip", 900, 500,
     {WithMargins(Make(gtlTop, 0, 40), 10, 5, 10, 5), Make(gtlTop, 0, 20)},
     {{10, 5, 880, 40}, {0, 50, 900, 20}}},
    {"BottomMarginsMoveTheNextStrip", 900, 500,
     {WithMargins(Make(gtlBottom, 0, 30), 0, 6, 0, 4), Make(gtlBottom, 0, 10)},
     {{0, 466, 900, 30}, {0, 450, 900, 10}}},
    {"ContentFillsTheParentWhateverIsDocked", 900, 500,
     {Make(gtlTop, 0, 40), WithMargins(Make(gtlContent, 0, 0), 10, 10, 10, 10)},
     {{0, 0, 900, 40}, {10, 10, 880, 480}}},
    {"CornersFollowTheFreeAreaAndTakeNothing", 900, 500,
     {Make(gtlTop, 0, 40), WithMargins(Make(gtlRightTop, 50, 20), 0, 3, 5, 0),
      WithMargins(Make(gtlRightBottom, 50, 20), 0, 0, 5, 4), WithMargins(Make(gtlLeftBottom, 30, 10), 2, 0, 0, 4),
      WithMargins(Make(gtlLeftTop, 30, 10), 2, 3, 0, 0), Make(gtlClient, 0, 0)},
     {{0, 0, 900, 40}, {845, 43, 50, 20}, {845, 476, 50, 20}, {2, 486, 30, 10}, {2, 43, 30, 10}, {0, 40, 900, 460}}},
    {"NoneKeepsItsRectangle", 900, 500,
     {Make(gtlTop, 0, 40), Child{gtlNone, {12, 34, 56, 78}}},
     {{0, 0, 900, 40}, {12, 34, 56, 78}}},
    {"UnknownAlignmentKeepsItsRectangle", 900, 500,
     {Child{99, {1, 2, 3, 4}}},
     {{1, 2, 3, 4}}},
    {"InvisibleChildTakesNoStrip", 900, 500,
     {Hidden(Make(gtlTop, 0, 40)), Make(gtlLeft, 100, 0)},
     {{0, 0, 0, 40}, {0, 0, 100, 500}}},
};

// Each case starts and stops the toolkit root itself, so no form or object carries over between
// cases.
class LayoutTable : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override { TZeltaGUI_Start(); }
  void TearDown() override { TZeltaGUI_Stop(); }
};

TEST_P(LayoutTable, ChildrenGetTheirRectangles) {
  const LayoutCase& layout = GetParam();
  TZeltaGUIForm* form = NewExecutingForm(layout.FormWidth, layout.FormHeight);
  std::vector<TZeltaGUIBox*> boxes;
  for (const Child& child : layout.Children) {
    // Boxes are made in table order, and that order decides which strips each later child finds
    // taken.
    TZeltaGUIBox* box = NewBox(form, "child", child.Align, child.Start.Width, child.Start.Height);
    box->Left = child.Start.Left;
    box->Top = child.Start.Top;
    box->MarginLeft = child.MarginLeft;
    box->MarginTop = child.MarginTop;
    box->MarginRight = child.MarginRight;
    box->MarginBottom = child.MarginBottom;
    box->Visible = child.Visible;
    boxes.push_back(box);
  }
  // One layout pass over the form sets every child's rectangle.
  form->Redraw();
  ASSERT_EQ(boxes.size(), layout.Expected.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    Rect got{boxes[i]->Left, boxes[i]->Top, boxes[i]->Width, boxes[i]->Height};
    EXPECT_EQ(got, layout.Expected[i]) << "child " << i;
  }
  delete form;
}

INSTANTIATE_TEST_SUITE_P(Alignments, LayoutTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.Name); });

using Layout = GuiRootTest;

// The left box takes 300 of 900, so the panel is 600 wide from x = 300, and its children lay out
// inside that area rather than the form's.
TEST_F(Layout, ChildrenOfADockedBoxShareTheBoxArea) {
  TZeltaGUIForm* form = NewExecutingForm(900, 500);
  NewBox(form, "left", gtlLeft, 300, 0);
  TZeltaGUIBox* panel = NewBox(form, "panel", gtlClient, 0, 0);
  TZeltaGUIBox* header = NewBox(panel, "header", gtlTop, 0, 30);
  TZeltaGUIBox* body = NewBox(panel, "body", gtlClient, 0, 0);
  TZeltaGUIBox* centred = NewBox(body, "centred", gtlCenter, 101, 21);
  form->Redraw();
  EXPECT_EQ((Rect{panel->Left, panel->Top, panel->Width, panel->Height}), (Rect{300, 0, 600, 500}));
  EXPECT_EQ((Rect{header->Left, header->Top, header->Width, header->Height}), (Rect{300, 0, 600, 30}));
  EXPECT_EQ((Rect{body->Left, body->Top, body->Width, body->Height}), (Rect{300, 30, 600, 470}));
  // Centred in the parent's own rectangle: 300 + 600/2 - 101/2, 30 + 470/2 - 21/2.
  EXPECT_EQ((Rect{centred->Left, centred->Top, centred->Width, centred->Height}), (Rect{550, 255, 101, 21}));
  // After its own layout an object's limits are its content rectangle.
  EXPECT_EQ(body->LimitTop, 30);
  EXPECT_EQ(body->LimitBottom, 500);
  delete form;
}

TEST_F(Layout, ScrollingChildMovesWithItsContainerOffsets) {
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUIBox* content = NewBox(form, "content", gtlClient, 0, 0);
  content->ScroolTop = 25;
  content->ScroolLeft = 7;
  TZeltaGUIBox* moving = NewBox(content, "moving", gtlTop, 0, 40);
  moving->ScroolMove = true;
  TZeltaGUIBox* fixed = NewBox(content, "fixed", gtlTop, 0, 40);
  TZeltaGUIBox* verticalOnly = NewBox(content, "verticalOnly", gtlTop, 0, 40);
  verticalOnly->ScroolMove = true;
  verticalOnly->ScroolHorizontal = false;
  form->Redraw();
  // A child that follows the scroll is moved by both of its container's offsets.
  EXPECT_EQ(moving->Top, -25);
  EXPECT_EQ(moving->Left, -7);
  // The strip it took is counted before the offsets apply.
  EXPECT_EQ(fixed->Top, 40);
  EXPECT_EQ(fixed->Left, 0);
  // The third strip starts at 40 + 40 = 80 and takes only the vertical offset.
  EXPECT_EQ(verticalOnly->Top, 80 - 25);
  EXPECT_EQ(verticalOnly->Left, 0);
  delete form;
}

// With the form not marked as shown, a redraw lays out nothing, so the top strip keeps the width
// of 0 it was made with.
TEST_F(Layout, NothingIsLaidOutWhileTheFormIsNotShown) {
  TZeltaGUIForm* form = NewExecutingForm(900, 500);
  form->FormInExecute = false;
  TZeltaGUIBox* top = NewBox(form, "top", gtlTop, 0, 40);
  form->Redraw();
  EXPECT_EQ(top->Width, 0);
  delete form;
}

TEST_F(Layout, ScrollExtentCoversChildrenInScrolledContent) {
  TZeltaGUIForm* form = NewExecutingForm(400, 300);
  TZeltaGUIBox* content = NewBox(form, "content", gtlClient, 0, 0);
  content->ScroolMove = true;
  NewBox(content, "a", gtlTop, 0, 120);
  NewBox(content, "b", gtlTop, 0, 250);
  form->Redraw();
  int32_t height = 0, width = 0;
  EXPECT_TRUE(content->GetScroolLimit(&height, &width, false));
  // In the scrolled content, the children's heights add up: 120 + 250 = 370. The width is the
  // form's full 400.
  EXPECT_EQ(height, 370);
  EXPECT_EQ(width, 400);
  int32_t untouched = -1;
  // With no out-parameters, the call returns false.
  EXPECT_FALSE(content->GetScroolLimit(nullptr, nullptr, true));
  EXPECT_EQ(untouched, -1);
  delete form;
}

// A right-docked box with the smallest width and the largest right margin in the largest form
// would overflow a plain sum. Its left edge stops at INT32_MAX instead.
TEST_F(Layout, ExtremeSizesSaturateInsteadOfOverflowing) {
  TZeltaGUIForm* form = NewExecutingForm(INT32_MAX, INT32_MAX);
  TZeltaGUIBox* box = NewBox(form, "box", gtlRight, INT32_MIN, 10);
  box->MarginRight = INT32_MAX;
  form->Redraw();
  EXPECT_EQ(box->Left, INT32_MAX);
  delete form;
}

}  // namespace
