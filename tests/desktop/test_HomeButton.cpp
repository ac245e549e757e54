// The home page's buttons under the pointer: the entry/leave callback driven directly on a form
// that executes without a window (each event kind in each look), and real pointer crossings with
// xdotool over a shown window, where the look must switch once per crossing.
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "PagesFixture.h"
#include "PictureSupport.h"
#include "TButtonTabHome.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "WindowTestSupport.h"

namespace {

const uint32_t kGrey = 0xFF777777, kBlue = 0xFF0089D0;
const int32_t kUntouched = 999;  // a margin no look sets: still there when the look did not switch

// The look a home button must have: picture index, title colour, picture margins.
void ExpectLook(TButtonTabHome* button, bool highlighted) {
  SCOPED_TRACE(std::string(button->DebugMarkName) + (highlighted ? " highlighted" : " normal"));
  EXPECT_EQ(button->IsFocused, highlighted);
  EXPECT_EQ(button->lTitulo->GUIFont.ColorARGB, highlighted ? kBlue : kGrey);
  const int32_t sides = highlighted ? 25 : 30, topBottom = highlighted ? 15 : 20;
  EXPECT_EQ(button->imgIcone->MarginLeft, sides);
  EXPECT_EQ(button->imgIcone->MarginRight, sides);
  EXPECT_EQ(button->imgIcone->MarginTop, topBottom);
  EXPECT_EQ(button->imgIcone->MarginBottom, topBottom);
  EXPECT_TRUE(ShowsPicture(button->imgIcone, "imgTabHomeIcones", button->IconIndex + (highlighted ? 1 : 0)));
}

struct CrossingCase {
  const char* Name;
  bool StartHighlighted;
  TZeltaGUIMouseEvent Event;
  bool EndHighlighted;
  bool Switches;
};

void PrintTo(const CrossingCase& c, std::ostream* out) { *out << c.Name; }

const CrossingCase kCrossings[] = {
    {"EntryWhileNormalHighlights", false, gmeEntry, true, true},
    {"LeaveWhileHighlightedRestores", true, gmeLeave, false, true},
    {"SecondEntryChangesNothing", true, gmeEntry, true, false},
    {"LeaveWhileNormalChangesNothing", false, gmeLeave, false, false},
    {"OtherEventWhileHighlightedRestores", true, gmeMove, false, true},
    {"OtherEventWhileNormalChangesNothing", false, gmePress, false, false},
};

class HomeButtonCrossing : public PagesFixture, public ::testing::WithParamInterface<CrossingCase> {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    // Layout and paint run in the update bracket as in a shown form, without a window.
    form->FormInExecute = true;
  }
  void TearDown() override {
    form->FormInExecute = false;
    PagesFixture::TearDown();
  }
};

TEST_P(HomeButtonCrossing, SwitchesTheLookOnlyWhenItDiffers) {
  const CrossingCase& c = GetParam();
  TButtonTabHome* buttons[] = {pages->Home->bAssociar, pages->Home->bCertificados, pages->Home->bDispositivos};
  for (TButtonTabHome* button : buttons) {
    ASSERT_TRUE(button->Focus(c.StartHighlighted));
    button->imgIcone->MarginLeft = kUntouched;
    TZeltaGUIMouseParam mouse{};
    mouse.Event = c.Event;
    button->OnMouseMoveEntry(button, &mouse);
    EXPECT_EQ(button->IsFocused, c.EndHighlighted) << button->DebugMarkName;
    EXPECT_EQ(button->imgIcone->MarginLeft != kUntouched, c.Switches) << button->DebugMarkName;
    if (c.Switches) ExpectLook(button, c.EndHighlighted);
    // The update bracket was closed again.
    EXPECT_EQ(form->UpdateCount, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Events, HomeButtonCrossing, ::testing::ValuesIn(kCrossings),
                         [](const ::testing::TestParamInfo<CrossingCase>& row) { return std::string(row.param.Name); });

TEST_F(PagesFixture, FocusSwitchesBetweenTheTwoLooksAndBack) {
  TButtonTabHome* buttons[] = {pages->Home->bAssociar, pages->Home->bCertificados, pages->Home->bDispositivos};
  for (TButtonTabHome* button : buttons) {
    ExpectLook(button, false);
    EXPECT_TRUE(button->Focus(true));
    ExpectLook(button, true);
    EXPECT_TRUE(button->Focus(true)) << "already highlighted";
    ExpectLook(button, true);
    EXPECT_TRUE(button->Focus(false));
    ExpectLook(button, false);
  }
}

TEST_F(PagesFixture, CallbackIgnoresWhatIsNotAHomeButtonOfAForm) {
  TZeltaGUIMouseParam entry{};
  entry.Event = gmeEntry;
  // Not a home button: a page, a plain box, nothing at all.
  TButtonTabHome_OnMouseEntryLeave(pages->Home, &entry);
  TButtonTabHome_OnMouseEntryLeave(pages->Associar->layMenu, &entry);
  TButtonTabHome_OnMouseEntryLeave(nullptr, &entry);
  // A home button without a form, and a call without its mouse record.
  TButtonTabHome loose(nullptr, 1);
  TButtonTabHome_OnMouseEntryLeave(&loose, &entry);
  EXPECT_FALSE(loose.IsFocused);
  TButtonTabHome_OnMouseEntryLeave(pages->Home->bAssociar, nullptr);
  EXPECT_FALSE(pages->Home->bAssociar->IsFocused);
  EXPECT_EQ(form->UpdateCount, 0u);
}

// Real pointer crossings: the callback is wrapped to count the look switches it makes.
std::atomic<int> gSwitches{0};

void CountingEntryLeave(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  auto* button = static_cast<TButtonTabHome*>(object);
  const bool before = button->IsFocused;
  TButtonTabHome_OnMouseEntryLeave(object, mouse);
  if (button->IsFocused != before) ++gSwitches;
}

bool WaitForSwitches(int count) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gSwitches.load() < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class HomeButtonPointer : public WindowTest {};

TEST_F(HomeButtonPointer, CrossingTheButtonHighlightsItOnceAndLeavingRestoresIt) {
  // The pointer starts away from where the window will be.
  ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", "5", "5"}));
  gSwitches = 0;
  PagesForm form;
  MainPages pages(form.TabControl);
  TTabHome* home = pages.Home;
  const char* titles[] = {"Associar", "Certificados", "Dispositivos"};
  TButtonTabHome* buttons[] = {home->bAssociar, home->bCertificados, home->bDispositivos};
  for (int i = 0; i < 3; ++i) {
    buttons[i]->lTitulo->SetText(titles[i]);
    buttons[i]->OnMouseMoveEntry = CountingEntryLeave;
    buttons[i]->OnMouseMoveLeave = CountingEntryLeave;
  }
  form.TabControl->ActiveTab = home;
  form.Script = [&](PagesForm& self) {
    ScreenFrame normal = QuietFrame("layButton.bCertificados");
    const ScreenObject* button = normal.Find("layButton.bCertificados");
    ASSERT_NE(button, nullptr);
    const ScreenObject* normalIcon = FindInside(normal, "TButtonTabHome.imgIcone", *button);
    ASSERT_NE(normalIcon, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(normal, "layButton.bCertificados", &x, &y));

    // In, and around inside: one switch.
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(WaitForSwitches(1));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x + 40), std::to_string(y - 30)}));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x - 40), std::to_string(y + 30)}));
    ScreenFrame lit = QuietFrame("layButton.bCertificados");
    EXPECT_EQ(gSwitches.load(), 1);
    const ScreenObject* litIcon = FindInside(lit, "TButtonTabHome.imgIcone", *button);
    ASSERT_NE(litIcon, nullptr);
    EXPECT_EQ(litIcon->Width, normalIcon->Width + 10);
    EXPECT_EQ(litIcon->Height, normalIcon->Height + 10);
    const ScreenObject* title = FindInside(lit, "TButtonTabHome.lTitulo", *button);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text, "Certificados");
    FramePicture litShot;
    ASSERT_TRUE(litShot.Load(lit.PngPath));
    EXPECT_GT(litShot.CountNear(*title, 0x0089D0, 24), 20) << "a blue title";
    EXPECT_EQ(litShot.CountNear(*title, 0x777777, 12), 0) << "no grey left in the title";
    // Only the button under the pointer.
    EXPECT_FALSE(home->bAssociar->IsFocused);
    EXPECT_FALSE(home->bDispositivos->IsFocused);

    // Out: the normal look again, one more switch.
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(normal.WindowX + 20),
                                                  std::to_string(normal.WindowY + 150)}));
    ASSERT_TRUE(WaitForSwitches(2));
    ScreenFrame back = QuietFrame("layButton.bCertificados");
    EXPECT_EQ(gSwitches.load(), 2);
    const ScreenObject* backIcon = FindInside(back, "TButtonTabHome.imgIcone", *button);
    ASSERT_NE(backIcon, nullptr);
    EXPECT_EQ(backIcon->Width, normalIcon->Width);
    FramePicture backShot;
    ASSERT_TRUE(backShot.Load(back.PngPath));
    const ScreenObject* backTitle = FindInside(back, "TButtonTabHome.lTitulo", *button);
    ASSERT_NE(backTitle, nullptr);
    EXPECT_EQ(backShot.CountNear(*backTitle, 0x0089D0, 24), 0) << "no blue left in the title";
    EXPECT_GT(backShot.CountNear(*backTitle, 0x777777, 12), 20) << "a grey title";
    self.Close(40);
  };
  EXPECT_EQ(form.ShowModal(), 40);
}

}  // namespace
