// The window layer's rules that need no X server: pointer buttons to mouse events, the work area
// from _NET_WORKAREA, the monitor a centred window opens on and where, and the texts written
// beside frames.
#include <gtest/gtest.h>

#include "TZeltaScreenshot.h"
#include "TZeltaWindowDisplay.h"
#include "TZeltaWindowMonitors.h"
#include "TZeltaWindowMouse.h"
#include "XSession.h"

namespace {

// One pointer input is the input kind, the X button number and whether button 1 is held. Deliver
// says whether an event comes out, and Event, DeltaX and DeltaY describe that event.
struct MouseCase {
  const char* Name;
  TZeltaWindowInput Input;
  unsigned Button;
  bool Button1Held;
  bool Deliver;
  uint8_t Event;
  float DeltaX, DeltaY;
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const MouseCase& c, std::ostream* out) { *out << c.Name; }

// Each row pairs its name with an event code: press 1, release 0, move 2, drag 3 and wheel 6.
// Buttons 4 and 5 give a Y delta of -1 and +1, and buttons 6 and 7 an X delta of -1 and +1. A
// wheel release and buttons 2, 3 and 8 are not delivered.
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
  // Event and deltas are checked only for cases that are delivered.
  if (!c.Deliver) return;
  EXPECT_EQ(action.Event, c.Event);
  EXPECT_FLOAT_EQ(action.DeltaX, c.DeltaX);
  EXPECT_FLOAT_EQ(action.DeltaY, c.DeltaY);
}

// The Name field becomes each instantiated test's name.
INSTANTIATE_TEST_SUITE_P(Pointer, MouseTranslation, ::testing::ValuesIn(kMouseCases),
                         [](const ::testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.Name); });

// Values is the flat list as given to the function, four numbers (left, top, width, height) per
// desktop. Desktop selects one group of four.
struct WorkAreaCase {
  const char* Name;
  std::vector<long> Values;
  long Desktop;
  TZeltaWindowScreenInfo Expected;
};

void PrintTo(const WorkAreaCase& c, std::ostream* out) { *out << c.Name; }

// Desktop 1 takes entries 4 to 7, giving {0, 30, 1280, 770}. A missing list, a desktop out of
// range or negative, fewer than four values, a zero-sized area or an area outside the screen all
// fall back to the whole 1280 x 800 screen at 0,0. {-10, -10, 5000, 5000} clipped to the screen is
// that same whole screen.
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
  // An empty vector is passed as nullptr with size 0 rather than as data() of an empty vector.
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

::testing::AssertionResult SameRect(const TZeltaWindowRect& actual, const TZeltaWindowRect& expected) {
  // Compares all four fields. On failure it prints both rectangles as WxH+L+T so the difference
  // can be read directly.
  if (actual.Left == expected.Left && actual.Top == expected.Top && actual.Width == expected.Width &&
      actual.Height == expected.Height)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.Width << "x" << actual.Height << "+" << actual.Left << "+"
                                       << actual.Top << ", expected " << expected.Width << "x" << expected.Height
                                       << "+" << expected.Left << "+" << expected.Top;
}

// The two 1280 x 800 halves of the 2560 x 800 screen used by the monitor cases.
const TZeltaWindowRect kLeftHalf{0, 0, 1280, 800};
const TZeltaWindowRect kRightHalf{1280, 0, 1280, 800};

// Monitors of a 2560 x 800 screen.
struct MonitorCase {
  const char* Name;
  std::vector<TZeltaWindowRect> Monitors;
  bool HasPointer;
  int32_t X, Y;
  TZeltaWindowRect Expected;
};

void PrintTo(const MonitorCase& c, std::ostream* out) { *out << c.Name; }

// The left half spans x 0 to 1279, so a pointer at x 1280 is on the right monitor. Without a
// pointer the first listed monitor wins, and with no monitors the whole 2560 x 800 screen is used.
// A 1920 x 1200 monitor at x 1280 is cut to the screen, giving kRightHalf. A pointer at (2000,
// 700) lies below the 600-tall right monitor and still gets it.
const MonitorCase kMonitorCases[] = {
    {"PointerOnTheLeftMonitor", {kLeftHalf, kRightHalf}, true, 300, 300, kLeftHalf},
    {"PointerOnTheRightMonitor", {kLeftHalf, kRightHalf}, true, 2000, 10, kRightHalf},
    {"PointerOnTheSeamIsOnTheRight", {kLeftHalf, kRightHalf}, true, 1280, 0, kRightHalf},
    {"PointerOnTheLastColumn", {kLeftHalf, kRightHalf}, true, 2559, 799, kRightHalf},
    {"WithoutThePointerTheFirst", {kRightHalf, kLeftHalf}, false, 300, 300, kRightHalf},
    {"NoMonitorsIsTheWholeScreen", {}, true, 300, 300, {0, 0, 2560, 800}},
    {"PointerBesideAShorterMonitorGoesToTheNearest", {kLeftHalf, {1280, 0, 1280, 600}}, true, 2000, 700,
     {1280, 0, 1280, 600}},
    {"MonitorBeyondTheScreenIsCut", {kLeftHalf, {1280, 0, 1920, 1200}}, true, 2000, 10, kRightHalf},
    {"MonitorOffTheScreenIsDropped", {{3000, 0, 100, 100}}, true, 300, 300, {0, 0, 2560, 800}},
    {"EmptyMonitorIsDropped", {{0, 0, 0, 0}, kRightHalf}, true, 10, 10, kRightHalf},
    {"MirroredMonitorsTakeTheFirst", {kLeftHalf, {0, 0, 1024, 768}}, true, 10, 10, kLeftHalf},
    {"HugeValuesDoNotOverflow", {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, kLeftHalf}, true, 10, 10, kLeftHalf},
};

class MonitorChoice : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorChoice, CentredWindowsOpenOnThePointersMonitor) {
  const MonitorCase& c = GetParam();
  // The last two arguments are the screen size that monitors are cut to and that is returned when
  // none remain.
  EXPECT_TRUE(SameRect(TZeltaWindowMonitors_Choose(c.Monitors, c.HasPointer, c.X, c.Y, 2560, 800), c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorChoice, ::testing::ValuesIn(kMonitorCases),
                         [](const ::testing::TestParamInfo<MonitorCase>& i) { return std::string(i.param.Name); });

// kRightHalf intersected with {0, 24, 2500, 776} spans x 1280 to 2500, so the width is 1220 and
// the top is 24.
TEST(MonitorChoice, UsablePartIsTheMonitorLessPanelsAndDocks) {
  // A panel along the top of the whole screen, a dock at the right monitor's right edge.
  EXPECT_TRUE(SameRect(TZeltaWindowMonitors_UsablePart(kRightHalf, {0, 24, 2500, 776}), {1280, 24, 1220, 776}));
  EXPECT_TRUE(SameRect(TZeltaWindowMonitors_UsablePart(kLeftHalf, {0, 24, 2500, 776}), {0, 24, 1280, 776}));
  // A work area that leaves the monitor out (another desktop's, a stale one): the whole monitor.
  EXPECT_TRUE(SameRect(TZeltaWindowMonitors_UsablePart(kRightHalf, {0, 0, 1280, 800}), kRightHalf));
}

struct CentreCase {
  const char* Name;
  TZeltaWindowRect Monitor, Usable;
  int32_t Width, Height;
  int32_t Left, Top;
};

void PrintTo(const CentreCase& c, std::ostream* out) { *out << c.Name; }

// Some rows traced: (1280 - 900) / 2 = 190 and (800 - 500) / 2 = 150. The right monitor gives 1280
// + (1280 - 600) / 2 = 1620. On a 500 x 400 screen, 600 wide starts at 0 and (400 - 240) / 2 = 80.
// Odd sizes round down: (801 - 300) / 2 = 250.5 becomes 250, and (601 - 201) / 2 = 200.
const CentreCase kCentreCases[] = {
    {"OneMonitorWithoutPanels", kLeftHalf, kLeftHalf, 900, 500, 190, 150},
    // The top panel counts half: the window stands where it would without it, clear of it.
    {"PanelOnTop", kLeftHalf, {0, 24, 1280, 776}, 900, 500, 190, 150},
    {"RightMonitor", kRightHalf, kRightHalf, 600, 240, 1620, 280},
    {"RightMonitorBelowAPanel", kRightHalf, {1280, 24, 1280, 776}, 600, 240, 1620, 280},
    {"PanelBelowLiftsTheWindowByHalfThePanel", kLeftHalf, {0, 0, 1280, 760}, 600, 240, 340, 260},
    {"DockOnTheLeft", kLeftHalf, {100, 0, 1180, 800}, 600, 240, 290, 280},
    {"TallWindowIsKeptBelowThePanel", kLeftHalf, {0, 100, 1280, 700}, 400, 700, 440, 100},
    {"WideWindowIsKeptRightOfTheDock", kLeftHalf, {200, 0, 1080, 800}, 1000, 300, 200, 250},
    // A window wider or taller than the usable part starts at its left or top edge: its title and
    // left part stay on the monitor.
    {"WindowWiderThanTheMonitorStartsAtItsLeftEdge", {0, 0, 800, 600}, {0, 0, 800, 600}, 900, 500, 0, 50},
    {"WindowWiderThanTheRightMonitorStaysOnIt", {800, 0, 800, 600}, {800, 0, 800, 600}, 900, 500, 800, 50},
    {"WindowWiderThanTheRoomRightOfADock", kLeftHalf, {200, 0, 1080, 800}, 1100, 300, 200, 250},
    {"WindowTallerThanTheRoomBelowAPanel", kLeftHalf, {0, 24, 1280, 776}, 600, 790, 340, 24},
    {"WindowLargerEveryWayStartsAtTheCorner", {0, 0, 500, 400}, {0, 0, 500, 400}, 600, 500, 0, 0},
    {"ErrorWindowOnASmallScreen", {0, 0, 500, 400}, {0, 0, 500, 400}, 600, 240, 0, 80},
    {"OddSizesRoundAsTheRuleDoes", {0, 0, 801, 601}, {0, 0, 801, 601}, 300, 201, 250, 200},
};

class CentredPlace : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentredPlace, WindowStandsCentredInsideItsMonitorsWorkArea) {
  const CentreCase& c = GetParam();
  int32_t left = 0, top = 0;
  // The results come back through the two out pointers, which start at 0.
  TZeltaWindowMonitors_Centre(c.Monitor, c.Usable, c.Width, c.Height, &left, &top);
  EXPECT_EQ(left, c.Left);
  EXPECT_EQ(top, c.Top);
}

INSTANTIATE_TEST_SUITE_P(Monitors, CentredPlace, ::testing::ValuesIn(kCentreCases),
                         [](const ::testing::TestParamInfo<CentreCase>& i) { return std::string(i.param.Name); });

TEST(FrameTexts, FieldsAreEscapedAndReadBack) {
  // The literal is split after \x01 because "\x01f" would be read as the single hex escape \x01f.
  // The string covers tab, newline, backslash, CR, a control byte, DEL and the high byte 0xE9.
  const char raw[] = "a\tb\nc\\d\re\x01" "f\x7F\xE9";
  std::string escaped = TZeltaScreenshot_Escape(raw);
  // Tab, newline, backslash and CR get letter escapes, and 0x01 and 0x7F become \xNN. The byte
  // 0xE9 passes through unchanged.
  EXPECT_EQ(escaped, "a\\tb\\nc\\\\d\\re\\x01f\\x7F\xE9");
  EXPECT_EQ(TZeltaScreenshot_Escape(nullptr), "");
  ScreenFrame frame;
  // The escaped text is used as both the object's name and its text, between tab-separated
  // numbers. Reading it back must restore raw, including its tab and newline, without splitting
  // the line.
  ASSERT_TRUE(ParseScreenObjects("frame\t7\nwindow\t1\t2\t3\t4\nobject\t" + escaped + "\t5\t6\t7\t8\t" + escaped + "\n",
                                 &frame));
  ASSERT_EQ(frame.Objects.size(), 1u);
  EXPECT_EQ(frame.Objects[0].Name, raw);
  EXPECT_EQ(frame.Objects[0].Text, raw);
  EXPECT_EQ(frame.Number, 7u);
}

TEST(FrameTexts, FormNamesBecomeSafeFileNameParts) {
  // Letters, digits, dots and hyphens are kept, while slash, space and tab become '_'. "..", an
  // empty name and null all give "form", and a 300-character name is cut to 64.
  EXPECT_EQ(TZeltaScreenshot_FileNamePart("FormPush.main-1"), "FormPush.main-1");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart("a b/c\td"), "a_b_c_d");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(".."), "form");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(""), "form");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(nullptr), "form");
  EXPECT_EQ(TZeltaScreenshot_FileNamePart(std::string(300, 'x').c_str()).size(), 64u);
}

}  // namespace
