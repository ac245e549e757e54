// The window layer's rules that need no X server: pointer buttons to mouse events, the work area
// from _NET_WORKAREA, and the texts written beside frames.
#include <gtest/gtest.h>

#include "TZeltaScreenshot.h"
#include "TZeltaWindowDisplay.h"
#include "TZeltaWindowMouse.h"
#include "XSession.h"

namespace {

struct MouseCase {
  const char* Name;
  TZeltaWindowInput Input;
  unsigned Button;
  bool Button1Held;
  bool Deliver;
  uint8_t Event;
  float DeltaX, DeltaY;
};

void PrintTo(const MouseCase& c, std::ostream* out) { *out << c.Name; }

const MouseCase kMouseCases[] = {
    {"Button1PressIsPress", wiButtonPress, 1, false, true, 1, 0, 0},
    {"Button1ReleaseIsRelease", wiButtonRelease, 1, true, true, 0, 0, 0},
    {"MotionIsMove", wiMotion, 0, false, true, 2, 0, 0},
    {"MotionWithButton1IsDrag", wiMotion, 0, true, true, 3, 0, 0},
    {"WheelUpIsNegative", wiButtonPress, 4, false, true, 6, 0, -1},
    {"WheelDownIsPositive", wiButtonPress, 5, false, true, 6, 0, 1},
    {"WheelLeftIsNegative", wiButtonPress, 6, false, true, 6, -1, 0},
    {"WheelRightIsPositive", wiButtonPress, 7, false, true, 6, 1, 0},
    {"WheelReleaseIsIgnored", wiButtonRelease, 4, false, false, 0, 0, 0},
    {"MiddleButtonIsIgnored", wiButtonPress, 2, false, false, 0, 0, 0},
    {"RightButtonIsIgnored", wiButtonPress, 3, false, false, 0, 0, 0},
    {"RightReleaseIsIgnored", wiButtonRelease, 3, true, false, 0, 0, 0},
    {"ExtraButtonIsIgnored", wiButtonPress, 8, false, false, 0, 0, 0},
};

class MouseTranslation : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseTranslation, ButtonsAndMotionBecomeMouseEvents) {
  const MouseCase& c = GetParam();
  TZeltaWindowMouseAction action = TZeltaWindowMouse_Translate(c.Input, c.Button, c.Button1Held);
  EXPECT_EQ(action.Deliver, c.Deliver);
  if (!c.Deliver) return;
  EXPECT_EQ(action.Event, c.Event);
  EXPECT_FLOAT_EQ(action.DeltaX, c.DeltaX);
  EXPECT_FLOAT_EQ(action.DeltaY, c.DeltaY);
}

INSTANTIATE_TEST_SUITE_P(Pointer, MouseTranslation, ::testing::ValuesIn(kMouseCases),
                         [](const ::testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.Name); });

struct WorkAreaCase {
  const char* Name;
  std::vector<long> Values;
  long Desktop;
  TZeltaWindowScreenInfo Expected;
};

void PrintTo(const WorkAreaCase& c, std::ostream* out) { *out << c.Name; }

const WorkAreaCase kWorkAreaCases[] = {
    {"AbsentIsTheWholeScreen", {}, 0, {1280, 800, 0, 0, 1280, 800}},
    {"PanelOnTop", {0, 24, 1280, 776}, 0, {1280, 800, 0, 24, 1280, 776}},
    {"DockOnTheLeftAndPanelBelow", {64, 0, 1216, 770}, 0, {1280, 800, 64, 0, 1216, 770}},
    {"CurrentDesktopIsChosen", {0, 0, 1280, 800, 0, 30, 1280, 770}, 1, {1280, 800, 0, 30, 1280, 770}},
    {"DesktopBeyondTheListIsTheWholeScreen", {0, 24, 1280, 776}, 3, {1280, 800, 0, 0, 1280, 800}},
    {"NegativeDesktopIsTheWholeScreen", {0, 24, 1280, 776}, -1, {1280, 800, 0, 0, 1280, 800}},
    {"ShortListIsTheWholeScreen", {0, 24, 1280}, 0, {1280, 800, 0, 0, 1280, 800}},
    {"LargerThanTheScreenIsClipped", {-10, -10, 5000, 5000}, 0, {1280, 800, 0, 0, 1280, 800}},
    {"EmptyAreaIsTheWholeScreen", {100, 100, 0, 0}, 0, {1280, 800, 0, 0, 1280, 800}},
    {"OutsideTheScreenIsTheWholeScreen", {2000, 0, 100, 100}, 0, {1280, 800, 0, 0, 1280, 800}},
    {"HugeValuesDoNotOverflow", {0x7FFFFFFFFFFFFFFFL, 0, 0x7FFFFFFFFFFFFFFFL, 10}, 0, {1280, 800, 0, 0, 1280, 800}},
};

class WorkArea : public ::testing::TestWithParam<WorkAreaCase> {};

TEST_P(WorkArea, VisibleAreaFromTheRootProperty) {
  const WorkAreaCase& c = GetParam();
  TZeltaWindowScreenInfo info =
      TZeltaWindowScreenInfo_FromWorkArea(1280, 800, c.Values.empty() ? nullptr : c.Values.data(), c.Values.size(),
                                          c.Desktop);
  EXPECT_EQ(info.ScreenWidth, c.Expected.ScreenWidth);
  EXPECT_EQ(info.ScreenHeight, c.Expected.ScreenHeight);
  EXPECT_EQ(info.WorkLeft, c.Expected.WorkLeft);
  EXPECT_EQ(info.WorkTop, c.Expected.WorkTop);
  EXPECT_EQ(info.WorkWidth, c.Expected.WorkWidth);
  EXPECT_EQ(info.WorkHeight, c.Expected.WorkHeight);
}

INSTANTIATE_TEST_SUITE_P(NetWorkArea, WorkArea, ::testing::ValuesIn(kWorkAreaCases),
                         [](const ::testing::TestParamInfo<WorkAreaCase>& i) { return std::string(i.param.Name); });

TEST(FrameTexts, FieldsAreEscapedAndReadBack) {
  const char raw[] = "a\tb\nc\\d\re\x01" "f\x7F\xE9";
  std::string escaped = TZeltaScreenshot_Escape(raw);
  EXPECT_EQ(escaped, "a\\tb\\nc\\\\d\\re\\x01f\\x7F\xE9");
  EXPECT_EQ(TZeltaScreenshot_Escape(nullptr), "");
  ScreenFrame frame;
  ASSERT_TRUE(ParseScreenObjects("frame\t7\nwindow\t1\t2\t3\t4\nobject\t" + escaped + "\t5\t6\t7\t8\t" + escaped + "\n",
                                 &frame));
  ASSERT_EQ(frame.Objects.size(), 1u);
  EXPECT_EQ(frame.Objects[0].Name, raw);
  EXPECT_EQ(frame.Objects[0].Text, raw);
  EXPECT_EQ(frame.Number, 7u);
}

TEST(FrameTexts, FormNamesBecomeSafeFileNameParts) {
  EXPECT_EQ(TZeltaScreenshot_FileNamePart("FormPush.main-1"), "FormPush.main-1");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart("a b/c\td"), "a_b_c_d");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(".."), "form");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(""), "form");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(nullptr), "form");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(std::string(300, 'x').c_str()).size(), 64u);
}

}  // namespace
