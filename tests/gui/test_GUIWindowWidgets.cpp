// The basic widgets in real windows (Xvfb, llvmpipe): the standard 900 x 500 form's title bar with
// its pictures and version text where they belong, the close button's hover picture and its
// click, label text at its alignment and colour, a provider text far longer than any texture,
// and the device identity's QR picture read back from the screen by zbarimg.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TMVIdentify.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaImage.h"
#include "TZeltaResource.h"
#include "TZeltaRotPadroes.h"
#include "WindowTestSupport.h"

namespace {

// A picture as RGBA rows: a frame read back from its PNG, or an embedded picture decoded.
struct Picture {
  TZeltaImage Image;
  bool LoadFrame(const std::string& path) { return Image.LoadFromFile(path.c_str(), ZIT_PNG) == 0; }
  bool LoadResource(const char* name, const char* index) { return Image.LoadFromResource(name, index, ZIT_PNG) == 0; }
  const uint8_t* At(int x, int y) const {
    return Image.Bitmap.FileData + (static_cast<uint64_t>(y) * Image.Width + static_cast<uint64_t>(x)) * 4;
  }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = At(x, y);
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
};

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// A picture's pixel drawn over an opaque colour (source alpha blending).
uint32_t Over(const uint8_t* rgba, uint32_t under) {
  uint32_t out = 0;
  for (int i = 0, shift = 16; i < 3; ++i, shift -= 8) {
    int value = (rgba[i] * rgba[3] + Channel(under, shift) * (255 - rgba[3]) + 127) / 255;
    out |= static_cast<uint32_t>(value) << shift;
  }
  return out;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

// Pixels of the picture, drawn 1:1 at (left, top) over the header background, that differ from
// what the frame shows.
int MismatchedPixels(const Picture& frame, const Picture& background, const Picture& picture, int left, int top) {
  int mismatches = 0;
  for (uint32_t y = 0; y < picture.Image.Height; ++y)
    for (uint32_t x = 0; x < picture.Image.Width; ++x) {
      int fx = left + static_cast<int>(x), fy = top + static_cast<int>(y);
      uint32_t expected = Over(picture.At(x, y), background.Rgb(fx, fy));
      if (!Near(frame.Rgb(fx, fy), expected, 3)) ++mismatches;
    }
  return mismatches;
}

// The bounding box of the pixels inside an object's rectangle that differ from what lies under
// the text: one colour, or a picture drawn 1:1 from the frame's top left corner.
struct Ink {
  int MinX = 1 << 30, MinY = 1 << 30, MaxX = -1, MaxY = -1, Count = 0;
};
Ink InkIn(const Picture& frame, const ScreenObject& object, uint32_t paper, const Picture* under = nullptr) {
  Ink ink;
  for (int y = object.Top; y < object.Top + object.Height; ++y)
    for (int x = object.Left; x < object.Left + object.Width; ++x) {
      if (Near(frame.Rgb(x, y), under ? Over(under->At(x, y), paper) : paper, 40)) continue;
      ++ink.Count;
      ink.MinX = std::min(ink.MinX, x);
      ink.MaxX = std::max(ink.MaxX, x);
      ink.MinY = std::min(ink.MinY, y);
      ink.MaxY = std::max(ink.MaxY, y);
    }
  return ink;
}

// The standard window: 900 x 500, centred, a 100-pixel title bar showing version "2.0.4".
class StandardForm : public ScriptedForm {
 public:
  explicit StandardForm(std::function<void(ScriptedForm&)> script) : ScriptedForm(std::move(script)) {
    Width = 900;
    Height = 500;
    Position = 1;
    const char* savedVersion = QVRP.myAPP_ProductVersion;
    QVRP.myAPP_ProductVersion = "2.0.4";
    FormHeader = CreateFormHeader(100, true);
    QVRP.myAPP_ProductVersion = savedVersion;
  }
  TZeltaGUIFormHeader* FormHeader;
};

const char* const kClose = "TZeltaGUIFormHeader.bClose";

}  // namespace

using WindowWidgets = WindowTest;

TEST_F(WindowWidgets, StandardFormShowsHeaderLogoAndVersionAtTheirRectangles) {
  StandardForm form([&](ScriptedForm& self) {
    ScreenFrame frame = QuietFrame("TZeltaGUIFormHeader.lVersion");
    struct Part {
      const char* Name;
      int Left, Top, Width, Height;
    } parts[] = {{"TZeltaGUIFormHeader.imgBackGround", 0, 0, 900, 100},
                 {"TZeltaGUIFormHeader.imgLogo", 10, 10, 150, 82},
                 {"TZeltaGUIFormHeader.lVersion", 696, 83, 200, 15},
                 {kClose, 860, 0, 40, 40}};
    for (const Part& part : parts) {
      const ScreenObject* object = frame.Find(part.Name);
      ASSERT_NE(object, nullptr) << part.Name;
      EXPECT_EQ(object->Left, part.Left) << part.Name;
      EXPECT_EQ(object->Top, part.Top) << part.Name;
      EXPECT_EQ(object->Width, part.Width) << part.Name;
      EXPECT_EQ(object->Height, part.Height) << part.Name;
    }
    EXPECT_EQ(frame.Find("TZeltaGUIFormHeader.lVersion")->Text, "2.0.4");
    EXPECT_EQ(frame.WindowWidth, 900);
    EXPECT_EQ(frame.WindowX, (1280 - 900) / 2);

    Picture shot, background, logo, close;
    ASSERT_TRUE(shot.LoadFrame(frame.PngPath));
    ASSERT_TRUE(background.LoadResource("bkgHeader", "00"));
    ASSERT_TRUE(logo.LoadResource("imgLogo", "00"));
    ASSERT_TRUE(close.LoadResource("BtnWindowClose", "Normal"));
    // The background at its own size over the white form, where nothing lies on it.
    for (auto [x, y] : {std::pair<int, int>{200, 5}, {450, 50}, {650, 20}, {5, 97}, {899, 99}, {500, 99}}) {
      uint32_t expected = Over(background.At(x, y), 0xFFFFFF);
      EXPECT_TRUE(Near(shot.Rgb(x, y), expected, 3)) << x << "," << y << ": " << std::hex << shot.Rgb(x, y);
    }
    EXPECT_EQ(MismatchedPixels(shot, background, logo, 10, 10), 0);
    EXPECT_EQ(MismatchedPixels(shot, background, close, 860, 0), 0);
    // The version text, in the theme's white, sits at the right of its box and at its bottom.
    const ScreenObject* version = frame.Find("TZeltaGUIFormHeader.lVersion");
    Ink ink = InkIn(shot, *version, 0xFFFFFF, &background);
    EXPECT_GT(ink.Count, 10);
    EXPECT_GE(ink.MaxX, version->Left + version->Width - 4);
    EXPECT_GT(ink.MinX, version->Left + version->Width / 2);
    EXPECT_GE(ink.MaxY, version->Top + version->Height - 3);
    // Below the title bar the form's own white.
    EXPECT_EQ(shot.Rgb(450, 300), 0xFFFFFFu);
    self.Close(44);
  });
  EXPECT_EQ(form.ShowModal(), 44);
}

TEST_F(WindowWidgets, CloseButtonShowsItsHoverPictureUnderThePointer) {
  StandardForm form([&](ScriptedForm& self) {
    ScreenFrame first = QuietFrame(kClose);
    Picture background, normal, over;
    ASSERT_TRUE(background.LoadResource("bkgHeader", "00"));
    ASSERT_TRUE(normal.LoadResource("BtnWindowClose", "Normal"));
    ASSERT_TRUE(over.LoadResource("BtnWindowClose", "Over"));
    Picture shot;
    ASSERT_TRUE(shot.LoadFrame(first.PngPath));
    EXPECT_EQ(MismatchedPixels(shot, background, normal, 860, 0), 0);
    ASSERT_GT(MismatchedPixels(shot, background, over, 860, 0), 0) << "the two pictures look alike";

    int x = 0, y = 0;
    ASSERT_TRUE(ObjectCentreOnScreen(first, kClose, &x, &y));
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x), std::to_string(y)}));
    // A repaint for another reason (a late expose) may come first: the frames that follow are
    // looked at until one shows the picture.
    auto waitFor = [&](const Picture& picture, uint32_t after, uint32_t* number) {
      int mismatches = -1;
      ScreenFrame frame;
      while (frames->WaitForFrameAfter(after, 10000, &frame)) {
        Picture frameShot;
        if (!frameShot.LoadFrame(frame.PngPath)) return -1;
        mismatches = MismatchedPixels(frameShot, background, picture, 860, 0);
        after = *number = frame.Number;
        if (mismatches == 0) break;
      }
      return mismatches;
    };
    uint32_t hovered = 0, left = 0;
    EXPECT_EQ(waitFor(over, first.Number, &hovered), 0);

    // The pointer leaves: the normal picture again.
    ASSERT_TRUE(RunXdotool(server.DisplayName(), {"mousemove", std::to_string(x - 300), std::to_string(y + 200)}));
    EXPECT_EQ(waitFor(normal, hovered, &left), 0);
    self.Close(45);
  });
  EXPECT_EQ(form.ShowModal(), 45);
}

TEST_F(WindowWidgets, ClickOnTheCloseButtonReturns19) {
  StandardForm form([&](ScriptedForm& self) {
    ScreenFrame frame = QuietFrame(kClose);
    EXPECT_TRUE(ClickObject(server.DisplayName(), frame, kClose));
    EXPECT_TRUE(self.WaitClosed(10000));
  });
  EXPECT_EQ(form.ShowModal(), 19);
}

TEST_F(WindowWidgets, LabelTextIsDrawnInItsColourAtItsAlignment) {
  struct Placement {
    const char* Name;
    uint32_t Horizontal, Vertical;
  } placements[] = {{"form.leftTop", 1, 1}, {"form.centre", 0, 0}, {"form.rightBottom", 2, 2}};
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = QuietFrame("form.rightBottom");
    Picture shot;
    ASSERT_TRUE(shot.LoadFrame(frame.PngPath));
    for (const Placement& placement : placements) {
      const ScreenObject* object = frame.Find(placement.Name);
      ASSERT_NE(object, nullptr) << placement.Name;
      EXPECT_EQ(object->Text, "WWW");
      Ink ink = InkIn(shot, *object, 0xFFFFFF);
      ASSERT_GT(ink.Count, 20) << placement.Name;
      const int right = object->Left + object->Width - 1, bottom = object->Top + object->Height - 1;
      // Distance of the ink from where the alignment puts it: the start, the end or the middle.
      auto offBy = [](uint32_t align, int inkMin, int inkMax, int boxMin, int boxMax) {
        if (align == 1) return inkMin - boxMin;
        if (align == 2) return boxMax - inkMax;
        return std::abs((inkMin + inkMax) - (boxMin + boxMax)) / 2;
      };
      EXPECT_LE(offBy(placement.Horizontal, ink.MinX, ink.MaxX, object->Left, right), 2) << placement.Name;
      // A glyph's top lies below the line's top by the set's tallest glyph less its own height.
      EXPECT_LE(offBy(placement.Vertical, ink.MinY, ink.MaxY, object->Top, bottom), placement.Vertical == 2 ? 2 : 8)
          << placement.Name;
    }
    // Fully covered glyph pixels carry the style's colour.
    const ScreenObject* centre = frame.Find("form.centre");
    bool red = false;
    for (int y = centre->Top; y < centre->Top + centre->Height && !red; ++y)
      for (int x = centre->Left; x < centre->Left + centre->Width && !red; ++x)
        red = Near(shot.Rgb(x, y), 0xFF0000, 8);
    EXPECT_TRUE(red);
    self.Close(46);
  });
  form.Width = 400;
  form.Height = 300;
  for (const Placement& placement : placements) {
    TZeltaGUILabel* label = new TZeltaGUILabel(&form);
    label->DebugMarkName = placement.Name;
    label->Align = gtlTop;
    label->Height = 80;
    label->MarginTop = 10;
    label->MarginLeft = 20;
    label->MarginRight = 20;
    label->GUIFont.Size = 20;
    label->GUIFont.ColorARGB = 0xFFFF0000;
    label->GUIFont.AlignHorizontal = placement.Horizontal;
    label->GUIFont.AlignVertical = placement.Vertical;
    label->SetText("WWW");
  }
  EXPECT_EQ(form.ShowModal(), 46);
}

TEST_F(WindowWidgets, ProviderTextLongerThanAnyTextureIsDrawnCut) {
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = QuietFrame("form.long");
    const ScreenObject* label = frame.Find("form.long");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text.size(), 10000u);
    Picture shot;
    ASSERT_TRUE(shot.LoadFrame(frame.PngPath));
    // Left-aligned: the window's width is covered with text from the label's left edge on.
    Ink ink = InkIn(shot, *label, 0xFFFFFF);
    EXPECT_LE(ink.MinX, label->Left + 2);
    EXPECT_GE(ink.MaxX, label->Left + label->Width - 10);
    // The label after it is painted as usual.
    const ScreenObject* after = frame.Find("form.after");
    ASSERT_NE(after, nullptr);
    EXPECT_GT(InkIn(shot, *after, 0xFFFFFF).Count, 10);
    self.Close(47);
  });
  form.Width = 500;
  form.Height = 200;
  std::string text;
  for (int i = 0; i < 10000; ++i) text += static_cast<char>('A' + i % 26);
  for (const char* name : {"form.long", "form.after"}) {
    TZeltaGUILabel* label = new TZeltaGUILabel(&form);
    label->DebugMarkName = name;
    label->Align = gtlTop;
    label->Height = 60;
    label->GUIFont.ColorARGB = 0xFF000000;
    label->GUIFont.AlignHorizontal = 1;
    label->SetText(std::string(name) == "form.long" ? text.c_str() : "Depois");
  }
  EXPECT_EQ(form.ShowModal(), 47);
}

TEST_F(WindowWidgets, DeviceIdentityQRPictureReadsBackAsTheIdentityText) {
  TMVIdentify identity;
  TZeltaDiskInfo disk{};
  snprintf(disk.DiskProductId, sizeof(disk.DiskProductId), "%s", "Disco Virtual");
  snprintf(disk.DiskVendorId, sizeof(disk.DiskVendorId), "%s", "Tokora");
  snprintf(disk.DiskSerialNumber, sizeof(disk.DiskSerialNumber), "%s", "SN-0042");
  TZeltaCPUInfo cpu{};
  snprintf(cpu.CPU_Name, sizeof(cpu.CPU_Name), "%s", "Processador de teste");
  snprintf(cpu.CPU_Identifier, sizeof(cpu.CPU_Identifier), "%s", "Family 6 Model 85");
  ASSERT_TRUE(identity.Update("estacao-qr", "maria", &disk, &cpu, true));
  const std::string expected = identity.QRCode_JSON.DataJSON.Text();
  ASSERT_GT(identity.QRCode.ValueBMP.Count(), 54u);

  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = QuietFrame("form.qr");
    // Only the decoded text: zbarimg's notes (a missing system bus) go to its error output.
    std::string command = "zbarimg --raw -q '" + frame.PngPath + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    EXPECT_EQ(output, expected);
    self.Close(48);
  });
  form.Width = 400;
  form.Height = 400;
  TZeltaGUIImage* image = new TZeltaGUIImage(&form);
  image->DebugMarkName = "form.qr";
  ASSERT_TRUE(image->LoadFromMemory(&identity.QRCode.ValueBMP, ZIT_BMP));
  // At its own size in the middle of the white form, which gives the symbol its quiet zone.
  image->Align = gtlCenter;
  image->Width = static_cast<int32_t>(image->ZeltaImage.Width);
  image->Height = static_cast<int32_t>(image->ZeltaImage.Height);
  ASSERT_LT(image->Width, 320);
  EXPECT_EQ(form.ShowModal(), 48);
}
