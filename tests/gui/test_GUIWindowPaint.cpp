// Forms painted into real windows (Xvfb, llvmpipe): colours and borders at their places, the
// form's clear colour, objects without area leaving what lies under them, frames and their lists.

#include "WindowTestSupport.h"
// Xlib after GoogleTest: its None macro would break GoogleTest's own None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

uint32_t PixelOf(const ScreenFrame& frame, int x, int y) {
  uint32_t rgb = 0xDEADBEEF;
  EXPECT_TRUE(ReadPixel(frame.PngPath, x, y, &rgb)) << frame.PngPath;
  return rgb;
}

uint32_t CentreOf(const ScreenFrame& frame, const std::string& name) {
  const ScreenObject* object = frame.Find(name);
  EXPECT_NE(object, nullptr) << name;
  if (!object) return 0xDEADBEEF;
  return PixelOf(frame, object->Left + object->Width / 2, object->Top + object->Height / 2);
}

}  // namespace

using WindowPaint = WindowTest;

TEST_F(WindowPaint, BoxesBordersAndTheClearColourAreWhereTheyBelong) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.yellow");
    // The form's fill clears the window: light blue where no box lies.
    EXPECT_EQ(PixelOf(frame, 4, 25), 0xF0FAFFu);
    EXPECT_EQ(CentreOf(frame, "form.red"), 0xFF0000u);
    // The blue border frames the red fill, 5 pixels thick on every side.
    const ScreenObject* red = frame.Find("form.red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(PixelOf(frame, red->Left + 2, red->Top + red->Height / 2), 0x0000FFu);
    EXPECT_EQ(PixelOf(frame, red->Left + red->Width - 3, red->Top + red->Height / 2), 0x0000FFu);
    EXPECT_EQ(PixelOf(frame, red->Left + red->Width / 2, red->Top + 1), 0x0000FFu);
    EXPECT_EQ(PixelOf(frame, red->Left + red->Width / 2, red->Top + red->Height - 1), 0x0000FFu);
    EXPECT_EQ(PixelOf(frame, red->Left + 5, red->Top + red->Height / 2), 0xFF0000u);
    // The second client box gets a negative size and draws nothing: the yellow box stays whole.
    const ScreenObject* yellow = frame.Find("form.yellow");
    ASSERT_NE(yellow, nullptr);
    EXPECT_EQ(PixelOf(frame, yellow->Left + 20, yellow->Top + yellow->Height / 2), 0xFFFF00u);
    EXPECT_EQ(PixelOf(frame, yellow->Left + 1, yellow->Top + 1), 0xFFFF00u);
    EXPECT_EQ(PixelOf(frame, yellow->Left + yellow->Width - 1, yellow->Top + yellow->Height - 1), 0xFFFF00u);
    const ScreenObject* empty = frame.Find("form.emptyClient");
    ASSERT_NE(empty, nullptr);
    EXPECT_LT(empty->Width, 0);
    // A zero-height strip leaves the yellow box under it unchanged.
    EXPECT_EQ(PixelOf(frame, yellow->Left + yellow->Width / 2, yellow->Top), 0xFFFF00u);
    // Translucent green over the yellow box blends with it.
    uint32_t blended = CentreOf(frame, "form.glass");
    EXPECT_NEAR(static_cast<int>(blended >> 16), 0x80, 2);
    EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xFF), 0xFF, 2);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0x00, 2);
    self.Close(40);
  });
  form.Width = 300;
  form.Height = 200;
  form.Fill.ColorARGB = 0xFFF0FAFF;
  TZeltaGUIBox* red = NewColouredBox(&form, "form.red", gtlTop, 0, 50, 0xFFFF0000);
  red->MarginLeft = 10;
  red->Border.Kind = 1;
  red->Border.Size = 5;
  red->Border.ColorARGB = 0xFF0000FF;
  NewColouredBox(&form, "form.zeroHigh", gtlTop, 0, 0, 0xFF00FF00);
  TZeltaGUIBox* yellow = NewColouredBox(&form, "form.yellow", gtlClient, 0, 0, 0xFFFFFF00);
  NewColouredBox(yellow, "form.glass", gtlCenter, 40, 40, 0x8000FF00);
  TZeltaGUIBox* empty = NewColouredBox(&form, "form.emptyClient", gtlClient, 0, 0, 0xFFFF00FF);
  empty->MarginLeft = 20;
  empty->MarginTop = 20;
  EXPECT_EQ(form.ShowModal(), 40);
}

TEST_F(WindowPaint, FramesComeInPairsAndListTheVisibleObjects) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.shown");
    EXPECT_EQ(frame.Find("form.hidden"), nullptr);
    EXPECT_EQ(frame.Find("form.insideHidden"), nullptr);
    EXPECT_EQ(frame.FormName, "form");
    EXPECT_EQ(frame.WindowWidth, 320);
    EXPECT_EQ(frame.WindowHeight, 240);
    EXPECT_EQ(frame.WindowX, 33);
    EXPECT_EQ(frame.WindowY, 44);
    const ScreenObject* whole = frame.Find("form");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Left, 0);
    EXPECT_EQ(whole->Top, 0);
    // A name with a tab and a line end comes back as it was.
    EXPECT_NE(frame.Find("form.odd\tname\n"), nullptr);
    // Every listed frame has its picture beside it.
    for (const std::string& objects : frames->ObjectFiles()) {
      std::string png = objects.substr(0, objects.size() - 8) + ".png";
      uint32_t rgb = 0;
      EXPECT_TRUE(ReadPixel(png, 0, 0, &rgb)) << png;
    }
    self.Close(41);
  });
  form.Width = 320;
  form.Height = 240;
  form.Left = 33;
  form.Top = 44;
  NewColouredBox(&form, "form.shown", gtlTop, 0, 30, 0xFF102030);
  TZeltaGUIBox* hidden = NewColouredBox(&form, "form.hidden", gtlTop, 0, 30, 0xFF102030);
  hidden->Visible = false;
  NewColouredBox(hidden, "form.insideHidden", gtlClient, 0, 0, 0xFF405060);
  NewColouredBox(&form, "form.odd\tname\n", gtlTop, 0, 10, 0xFF000000);
  EXPECT_EQ(form.ShowModal(), 41);
}

// Frames are the user's alone (0600, also while they are being written) and are written through
// names nobody can foresee: a link planted where a predictable temporary name would be is never
// written through, and no temporary file is left behind.
TEST_F(WindowPaint, FramesAreTheOwnersAloneAndNeverFollowAPlantedLink) {
  const std::string victim = frames->Path() + "/../victim-" + std::to_string(getpid());
  std::ofstream(victim) << "untouched";
  for (int number = 1; number <= 400; ++number) {
    char name[64];
    snprintf(name, sizeof(name), "/.%d-form-%06d", static_cast<int>(getpid()), number);
    for (const char* suffix : {".png.tmp", ".objects.tmp"})
      ASSERT_EQ(symlink(victim.c_str(), (frames->Path() + name + suffix).c_str()), 0);
  }
  ScriptedForm form([&](ScriptedForm& self) {
    FrameWith("form.box");
    self.Close(43);
  });
  form.Width = 120;
  form.Height = 80;
  NewColouredBox(&form, "form.box", gtlClient, 0, 0, 0xFF336699);
  EXPECT_EQ(form.ShowModal(), 43);
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "untouched");
  unlink(victim.c_str());
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(frames->Path())) {
    const std::string name = entry.path().filename().string();
    struct stat status;
    ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
    if (S_ISLNK(status.st_mode)) continue;  // the planted links
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    pictures += name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
  }
  EXPECT_GT(pictures, 0);
}

TEST_F(WindowPaint, ClippingLayoutHidesWhatLiesOutsideItsCut) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form.inside");
    // The wide child reaches beyond the 100 x 60 cut: only the part inside it is drawn.
    EXPECT_EQ(PixelOf(frame, 50, 30), 0x00FF00u);
    EXPECT_EQ(PixelOf(frame, 150, 30), 0xFFFFFFu);
    // Siblings after the layout are drawn unclipped again.
    EXPECT_EQ(CentreOf(frame, "form.after"), 0xFF0000u);
    self.Close(42);
  });
  form.Width = 300;
  form.Height = 200;
  TZeltaGUIObjectLayout* cut = new TZeltaGUIObjectLayout(&form);
  cut->DebugMarkName = "form.cut";
  cut->Align = gtlNone;
  cut->Width = 100;
  cut->Height = 60;
  cut->CutEnabled = true;
  cut->CutAutoSize = true;
  TZeltaGUIBox* inside = NewColouredBox(cut, "form.inside", gtlNone, 250, 60, 0xFF00FF00);
  (void)inside;
  NewColouredBox(&form, "form.after", gtlBottom, 0, 50, 0xFFFF0000);
  EXPECT_EQ(form.ShowModal(), 42);
}

TEST_F(WindowPaint, ExposeRepaintsTheForm) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame first = QuietFrame("form.box");
    // Another client's window covers ours and goes again: the server asks for a repaint.
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window cover = XCreateWindow(display, DefaultRootWindow(display), first.WindowX, first.WindowY, 200, 100, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
    XCloseDisplay(display);
    ScreenFrame later;
    EXPECT_TRUE(frames->WaitForFrameAfter(first.Number, 10000, &later));
    self.Close(43);
  });
  form.Width = 300;
  form.Height = 200;
  NewColouredBox(&form, "form.box", gtlClient, 0, 0, 0xFF0000FF);
  EXPECT_EQ(form.ShowModal(), 43);
}

TEST_F(WindowPaint, UpdateBracketRepaintsOnceWithTheChange) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame first = QuietFrame("form.box");
    EXPECT_EQ(CentreOf(first, "form.box"), 0x0000FFu);
    TZeltaGUIObjectVisual* box = self.ListObject->GetVisual(0);
    self.BeginUpdate();
    box->BeginUpdate();
    box->Fill.ColorARGB = 0xFF00FF00;
    box->EndUpdate();
    box->Height = 80;
    self.EndUpdate();
    ScreenFrame second;
    ASSERT_TRUE(frames->WaitForFrameAfter(first.Number, 10000, &second));
    EXPECT_EQ(CentreOf(second, "form.box"), 0x00FF00u);
    EXPECT_EQ(second.Find("form.box")->Height, 80);
    // One outermost EndUpdate, one frame.
    EXPECT_EQ(second.Number, first.Number + 1) << "frames painted by the bracket";
    self.Close(44);
  });
  form.Width = 300;
  form.Height = 200;
  NewColouredBox(&form, "form.box", gtlTop, 0, 50, 0xFF0000FF);
  EXPECT_EQ(form.ShowModal(), 44);
}
