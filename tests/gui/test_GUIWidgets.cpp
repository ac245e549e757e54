// The basic widgets without a display: labels' text lines (line ends, empty lines, the width by
// the glyph formula, a text style taken from the parent, a very long provider text), pictures'
// rectangles by wrap mode, buttons' picture groups and hover, and the title bar's layout, drag
// and close.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaQRCode.h"
#include "TZeltaResource.h"
#include "TZeltaRotPadroes.h"

namespace {

using WidgetTest = GuiRootTest;

// Creates a label under the given parent and tags it with a debug name. The form alone is freed at
// the end of each test.
TZeltaGUILabel* NewLabel(TZeltaGUIObjectVisual* parent, const char* name) {
  TZeltaGUILabel* label = new TZeltaGUILabel(parent);
  label->DebugMarkName = name;
  return label;
}

// Width of a line by the glyph formula: each glyph's left bearing and width, CharSpace between
// characters.
uint32_t FormulaWidth(TZeltaFont& font, const std::string& line, int charSpace) {
  // The expected width of a line is each glyph's OffsetLeft plus Width, with charSpace between
  // neighbours but not after the last. For "um" with spacing 3, that is (OffsetLeft + Width of u)
  // + 3 + (OffsetLeft + Width of m).
  int64_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    TZeltaFontBMP* glyph = nullptr;
    EXPECT_EQ(font.GetImageBMP(static_cast<uint8_t>(line[i]), &glyph), 0);
    // A missing glyph returns 0, so the width comparison fails instead of dereferencing null.
    if (!glyph) return 0;
    width += glyph->OffsetLeft + glyph->Width;
    if (i + 1 < line.size()) width += charSpace;
  }
  return static_cast<uint32_t>(width);
}

}  // namespace

// ---- labels ------------------------------------------------------------------------------

struct LinesCase {
  const char* Name;
  const char* Text;
  std::vector<const char*> Lines;  // "" for an empty line
};
// Makes gtest print a failing case by its name.
void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.Name; }

// Combines the widget fixture with one LinesCase per instantiation.
class LabelLines : public WidgetTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LabelLines, OneBitmapPerLineWithTheFormulasWidth) {
  const LinesCase& c = GetParam();
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUILabel* label = NewLabel(form.get(), "form.label");
  // The spacing is set before SetText so the lines are built with 3. The FormulaWidth call below
  // must use the same 3.
  label->GUIFont.CharSpace = 3;
  label->SetText(c.Text);
  ASSERT_NE(label->GUIFontActive, nullptr);
  ASSERT_NE(label->ZeltaFont.FontTexture, nullptr);
  ASSERT_EQ(label->TextLinesList.Count(), c.Lines.size());
  uint32_t total = 0, widest = 0;
  for (size_t i = 0; i < c.Lines.size(); ++i) {
    TZeltaFontBMP* line = label->TextLinesList.GetItem(i);
    ASSERT_NE(line, nullptr);
    std::string text = c.Lines[i];
    if (text.empty()) {
      // An empty line keeps the font's full line height but has zero width and no bitmap bytes, so
      // it still adds to TotalHeight.
      EXPECT_EQ(line->Height, label->ZeltaFont.FontTexture->LineHeight) << i;
      EXPECT_EQ(line->Width, 0u) << i;
      EXPECT_EQ(line->Bitmap.Count(), 0u) << i;
    } else {
      EXPECT_EQ(line->Width, FormulaWidth(label->ZeltaFont, text, 3)) << i;
      // Each line bitmap holds two bytes per pixel, so its size is 2 x Width x Height.
      EXPECT_EQ(line->Bitmap.Count(), 2ull * line->Width * line->Height) << i;
    }
    total += line->Height;
    widest = std::max(widest, line->Width);
  }
  // TotalHeight is the sum of all line heights, empty lines included, and MaxWidth is the widest
  // line.
  EXPECT_EQ(label->TextLinesList.TotalHeight, total);
  EXPECT_EQ(label->TextLinesList.MaxWidth, widest);
}

// "\r\n" counts as a single line end, a final line end opens no line, and empty text gives no
// lines. Bytes above 0x7F, 0xFF included, must still be drawn as glyphs.
const LinesCase kLinesCases[] = {
    {"OneLine", "Tokora", {"Tokora"}},
    {"ThreeLines", "um\ndois\ntr\xEAs", {"um", "dois", "tr\xEAs"}},
    {"EmptyLineBetween", "um\n\ndois", {"um", "", "dois"}},
    {"CarriageReturnGoesWithTheLineEnd", "um\r\ndois", {"um", "dois"}},
    {"LastLineEndOpensNoLine", "um\n", {"um"}},
    {"ByteFFIsAGlyphToo", "\xFF\xE9\xC9", {"\xFF\xE9\xC9"}},
    {"EmptyText", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Texts, LabelLines, ::testing::ValuesIn(kLinesCases),
                         [](const ::testing::TestParamInfo<LinesCase>& row) { return std::string(row.param.Name); });

// Two things must not regenerate: equal content at another address, and the label's own Text
// buffer. No "Atualizando Text" log may appear and the first line object must stay the same
// pointer.
TEST_F(WidgetTest, LabelKeepsItsLinesForTheSameTextAndEmptiesThemForNull) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUILabel* label = NewLabel(form.get(), "form.label");
  label->SetText("Associar");
  ASSERT_EQ(label->TextLinesList.Count(), 1u);
  TZeltaFontBMP* first = label->TextLinesList.GetItem(0);
  {
    LogCapture log;
    std::string same = "Associar";  // equal text at another address
    label->SetText(same.c_str());
    label->SetText(&label->Text);
    EXPECT_FALSE(log.Has("Atualizando Text")) << log.Text();
  }
  EXPECT_EQ(label->TextLinesList.GetItem(0), first);
  // A null TZeltaMemory pointer leaves the text as it was. A null C string, in contrast, clears
  // both the text and its lines.
  label->SetText(static_cast<TZeltaMemory*>(nullptr));
  EXPECT_STREQ(label->Text.Text(), "Associar");
  label->SetText(static_cast<const char*>(nullptr));
  EXPECT_STREQ(label->Text.Text(), "");
  EXPECT_EQ(label->TextLinesList.Count(), 0u);
  // A text taken from inside the shown one.
  label->SetText("Certificados");
  // The new text points into the label's current buffer, 3 bytes in. It must survive being copied
  // over that same buffer and give "tificados".
  label->SetText(label->Text.Text() + 3);
  EXPECT_STREQ(label->Text.Text(), "tificados");
  EXPECT_STREQ(label->GetTextShown(), "tificados");
}

// The button's label takes its parent's style, so the size 30 set on the label itself is ignored
// and the texture is 14-point ARIAL.
TEST_F(WidgetTest, LabelWithParentFontUsesItsParentsStyle) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUIButton* button = new TZeltaGUIButton(form.get());
  button->lInfoButton->GUIFont.Size = 30;  // its own style is not used
  ASSERT_TRUE(button->SetText("OK"));
  EXPECT_EQ(button->lInfoButton->GUIFontActive, &button->GUIFont);
  ASSERT_NE(button->lInfoButton->ZeltaFont.FontTexture, nullptr);
  EXPECT_EQ(button->lInfoButton->ZeltaFont.FontTexture->FontSize, 14);
  EXPECT_STREQ(button->lInfoButton->ZeltaFont.FontTexture->FontName.Text(), "ARIAL");
  // Bold comes from the style's bit 0, and a family without a file of its own falls back to Arial.
  TZeltaGUILabel* bold = NewLabel(form.get(), "form.bold");
  // Style bit 0 requests bold. The Verdana family still yields a texture named ARIAL.
  bold->GUIFont.Style = 1;
  bold->GUIFont.Name = "Verdana";
  bold->SetText("x");
  ASSERT_NE(bold->ZeltaFont.FontTexture, nullptr);
  EXPECT_STREQ(bold->ZeltaFont.FontTexture->FontName.Text(), "ARIAL");
}

// 10000 'W' glyphs are far wider than the largest line, so the single line is cut to exactly
// GetMaxLineSize pixels.
TEST_F(WidgetTest, ProviderTextOfTenThousandCharactersIsCutAtTheLargestLine) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUILabel* label = NewLabel(form.get(), "form.label");
  std::string text(10000, 'W');
  label->SetText(text.c_str());
  ASSERT_EQ(label->TextLinesList.Count(), 1u);
  TZeltaFontBMP* line = label->TextLinesList.GetItem(0);
  EXPECT_EQ(line->Width, TZeltaFont::GetMaxLineSize());
  EXPECT_EQ(line->Bitmap.Count(), 2ull * line->Width * line->Height);
  // The last column still holds glyph rows: the line was cut, not left empty at its end.
  bool inked = false;
  // Scans the last 40 columns of every row for a nonzero second byte of a pixel pair. This proves
  // glyphs reach the cut rather than the line being padded with blanks.
  for (uint32_t y = 0; y < line->Height && !inked; ++y)
    for (uint32_t x = line->Width - 40; x < line->Width && !inked; ++x)
      inked = line->Bitmap.FileData[2 * (static_cast<uint64_t>(y) * line->Width + x) + 1] != 0;
  EXPECT_TRUE(inked);
}

// Text_LinesGenerate returns 2 for a null form. With a freshly made TZeltaFont it also returns 2,
// and the log names Font->FontTexture. Text_LinesPaint with a null second argument returns 2 as
// well.
TEST_F(WidgetTest, TextLinesArgumentsAreChecked) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaFont font;
  TZeltaGUIFont style = form->GUIFont;
  TZeltaMemory text;
  text.Add("x");
  TZeltaFontBMPList lines;
  LogCapture log;
  EXPECT_EQ(TZeltaGUIPlatformOpenGLBase::Text_LinesGenerate(nullptr, &font, &style, &text, &lines), 2);
  EXPECT_EQ(TZeltaGUIPlatformOpenGLBase::Text_LinesGenerate(form.get(), &font, &style, &text, &lines), 2);
  EXPECT_TRUE(log.Has("Font->FontTexture=")) << log.Text();
  EXPECT_EQ(form->PlatformOpenGL.Text_LinesPaint(form.get(), nullptr, &lines, 0, 0, 10, 10), 2);
}

// ---- images ------------------------------------------------------------------------------

struct WrapCase {
  const char* Name;
  uint32_t Mode;
  int Left, Top, Width, Height;  // the picture's rectangle inside an image at (20, 30), 300 x 100
  const char* Logged;
};
void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.Name; }

class ImageWrap : public WidgetTest, public ::testing::WithParamInterface<WrapCase> {};

// The image sits at margins (20, 30) in a 300 x 100 frame. Mode 2 fits a square of side min(300,
// 100) = 100 at left 20 + (300 - 100) / 2 = 120. Modes 0 and 7 log and fall back to stretching, as
// does mode 3.
TEST_P(ImageWrap, PictureRectangleFollowsTheMode) {
  const WrapCase& c = GetParam();
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUIImage* image = new TZeltaGUIImage(form.get());
  image->Align = gtlLeftTop;
  image->MarginLeft = 20;
  image->MarginTop = 30;
  image->Width = 300;
  image->Height = 100;
  image->WrapMode = c.Mode;
  ASSERT_TRUE(image->LoadFromResource("imgLogo", 0, ZIT_PNG));
  LogCapture log;
  form->Redraw();
  EXPECT_EQ(image->ImgLeft, c.Left);
  EXPECT_EQ(image->ImgTop, c.Top);
  EXPECT_EQ(image->ImgWidth, c.Width);
  EXPECT_EQ(image->ImgHeight, c.Height);
  // The PNG resource is uploaded with an alpha channel.
  EXPECT_EQ(image->PixelFormat, static_cast<uint32_t>(GL_RGBA));
  // Only the cases that carry a log text check it.
  if (c.Logged) {
    EXPECT_TRUE(log.Has(c.Logged)) << log.Text();
  }
}

const WrapCase kWrapCases[] = {
    {"OriginalIsLoggedAndStretched", 0, 20, 30, 300, 100, "Implementar TWM_Original"},
    {"Stretch", 1, 20, 30, 300, 100, nullptr},
    {"CentredSquare", 2, 120, 30, 100, 100, nullptr},
    {"DefaultStretches", 3, 20, 30, 300, 100, nullptr},
    {"UnknownModeStretches", 7, 20, 30, 300, 100, "WrapMode=[7] nao implementado"},
};

INSTANTIATE_TEST_SUITE_P(Modes, ImageWrap, ::testing::ValuesIn(kWrapCases),
                         [](const ::testing::TestParamInfo<WrapCase>& row) { return std::string(row.param.Name); });

// The 3-pixel border comes off each side: 100 - 6 = 94 and 60 - 6 = 54, starting at (3, 3). The QR
// code's BMP is detected as a BMP and uploaded as 3-channel RGB.
TEST_F(WidgetTest, ImageBorderNarrowsThePictureAndABmpIsUploadedAsRgb) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUIImage* image = new TZeltaGUIImage(form.get());
  image->Align = gtlLeftTop;
  image->Width = 100;
  image->Height = 60;
  image->Border.Kind = 1;
  image->Border.Size = 3;
  image->Border.ColorARGB = 0xFF000000;
  TZeltaQRCode qr;
  ASSERT_TRUE(qr.SetValue("Tokora"));
  ASSERT_TRUE(image->LoadFromMemory(&qr.ValueBMP, ZIT_Detect));
  form->Redraw();
  EXPECT_EQ(image->ImgLeft, 3);
  EXPECT_EQ(image->ImgTop, 3);
  EXPECT_EQ(image->ImgWidth, 94);
  EXPECT_EQ(image->ImgHeight, 54);
  EXPECT_EQ(image->PixelFormat, static_cast<uint32_t>(GL_RGB));
  EXPECT_EQ(image->InternalFormat, static_cast<uint32_t>(GL_RGB8));
}

// Every failed load must return false and leave the previous picture in place: its width, its
// height and a bitmap of 4 bytes per pixel. An unknown resource logs error 41, and unreadable
// bytes log error 23.
TEST_F(WidgetTest, FailedLoadsKeepThePreviousPicture) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUIImage* image = new TZeltaGUIImage(form.get());
  ASSERT_TRUE(image->LoadFromResource("imgLogo", "00", ZIT_PNG));
  const uint32_t width = image->ZeltaImage.Width, height = image->ZeltaImage.Height;
  TZeltaMemory garbage;
  garbage.Add("not a picture at all");
  LogCapture log;
  EXPECT_FALSE(image->LoadFromResource("NoSuchPicture", 0, ZIT_PNG));
  EXPECT_FALSE(image->LoadFromResource(nullptr, "00", ZIT_PNG));
  EXPECT_FALSE(image->LoadFromMemory(&garbage, ZIT_Detect));
  EXPECT_FALSE(image->LoadFromMemory(nullptr, ZIT_Detect));
  EXPECT_FALSE(image->LoadFromResourceFile(nullptr, ZIT_PNG));
  EXPECT_TRUE(log.Has("Falha na ZeltaImage.LoadFromResource qvError=[41]")) << log.Text();
  EXPECT_TRUE(log.Has("Falha na ZeltaImage.LoadFromMemory qvError=[23]")) << log.Text();
  EXPECT_EQ(image->ZeltaImage.Width, width);
  EXPECT_EQ(image->ZeltaImage.Height, height);
  EXPECT_EQ(image->ZeltaImage.Bitmap.Count(), 4ull * width * height);
}

// ---- buttons -----------------------------------------------------------------------------

TEST_F(WidgetTest, ButtonTakesTheThemesStyleAndItsChildrenTheirRoles) {
  // A new button starts with the theme's fill, font size and radius, a pointing-hand cursor and
  // mouse input enabled. Its picture and label fill it, do not take the mouse themselves, and
  // inherit the button's colour and font respectively.
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUIButton* button = new TZeltaGUIButton(form.get());
  EXPECT_EQ(button->TypeClass, static_cast<uint32_t>(GTC_ZeltaGUIButton));
  EXPECT_TRUE(button->MouseEnabled);
  EXPECT_EQ(button->Cursor, static_cast<uint32_t>(gcrPointingHand));
  EXPECT_EQ(button->Fill.Kind, 1u);
  EXPECT_EQ(button->Fill.ColorARGB, 0xFF0088C3u);
  EXPECT_EQ(button->GUIFont.Size, 14u);
  EXPECT_EQ(button->Border.Radius, 10);
  ASSERT_NE(button->btnImg, nullptr);
  ASSERT_NE(button->lInfoButton, nullptr);
  EXPECT_TRUE(button->btnImg->ParentColor);
  EXPECT_FALSE(button->btnImg->MouseEnabled);
  EXPECT_TRUE(button->lInfoButton->ParentFont);
  EXPECT_FALSE(button->lInfoButton->MouseEnabled);
  EXPECT_EQ(button->btnImg->Align, static_cast<uint32_t>(gtlContent));
  EXPECT_EQ(button->lInfoButton->Align, static_cast<uint32_t>(gtlContent));
}

TEST_F(WidgetTest, ButtonGroupsAndTheirHoverPictures) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(400, 300));
  TZeltaGUIButton* button = new TZeltaGUIButton(form.get());
  button->DebugMarkName = "form.button";
  button->Align = gtlLeftTop;
  button->Width = 40;
  button->Height = 40;
  // A null group name is refused, and no hover handler is installed.
  EXPECT_FALSE(button->SetGroup(nullptr));
  EXPECT_EQ(button->OnMouseMoveEntry, nullptr);
  // A group without pictures installs no hover handler and shows nothing.
  EXPECT_TRUE(button->SetGroup("NoSuchGroup"));
  EXPECT_EQ(button->imgNormal, nullptr);
  EXPECT_EQ(button->OnMouseMoveEntry, nullptr);
  EXPECT_EQ(button->OnMouseMoveLeave, nullptr);
  // The lookup ignores case.
  ASSERT_TRUE(button->SetGroup("btnwindowclose"));
  ASSERT_NE(button->imgNormal, nullptr);
  ASSERT_NE(button->imgOver, nullptr);
  EXPECT_EQ(button->imgNormal, TZeltaResource::GetFile("BtnWindowClose", "Normal"));
  EXPECT_EQ(button->imgToPaint, button->imgNormal);
  EXPECT_EQ(button->OnMouseMoveEntry, TZeltaGUIButton_OnMouseMoveHover);
  // The resource bytes are copied into the picture only at paint time. After the Redraw, the raw
  // size must match the normal picture and imgToPaintLast must point to it.
  form->Redraw();
  EXPECT_EQ(button->imgToPaintLast, button->imgNormal);
  EXPECT_EQ(button->btnImg->ZeltaImage.FileRaw.Count(), button->imgNormal->Size);

  // The pointer enters: the hover picture; it leaves: the normal one again.
  form->GenerateMouseEvent(gmeMove, 20, 20, 20, 20, 0, 0);
  EXPECT_EQ(button->imgToPaint, button->imgOver);
  EXPECT_EQ(button->btnImg->ZeltaImage.FileRaw.Count(), button->imgOver->Size);
  form->GenerateMouseEvent(gmeMove, 200, 200, 200, 200, 0, 0);
  EXPECT_EQ(button->imgToPaint, button->imgNormal);
  EXPECT_EQ(button->btnImg->ZeltaImage.FileRaw.Count(), button->imgNormal->Size);

  LogCapture log;
  // Calling the handler with null arguments must log "nao foi definida" instead of failing.
  TZeltaGUIButton_OnMouseMoveHover(nullptr, nullptr);
  EXPECT_TRUE(log.Has("nao foi definida")) << log.Text();
}

// ---- title bar ---------------------------------------------------------------------------

struct HeaderPart {
  const char* Name;
  int Left, Top, Width, Height;
};
void PrintTo(const HeaderPart& c, std::ostream* out) { *out << c.Name; }

class StandardHeader : public WidgetTest, public ::testing::WithParamInterface<HeaderPart> {};

// The header is 100 pixels tall on a 900-wide form. The close button's 860 is 900 - 40, and the
// version label ends 4 pixels short of the right edge and 2 pixels above the bottom, at 696 + 200
// and 83 + 15.
TEST_P(StandardHeader, PartsLieAtTheirRectangles) {
  const HeaderPart& part = GetParam();
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(900, 500));
  TZeltaGUIFormHeader* header = form->CreateFormHeader(100, true);
  ASSERT_NE(header, nullptr);
  form->Redraw();
  const std::map<std::string, TZeltaGUIObjectVisual*> parts = {
      {"header", header},         {"background", header->imgBackGround}, {"logo", header->imgLogo},
      {"version", header->lVersion}, {"close", header->bClose},
  };
  // map::at throws on an unknown name, so a typo in the table fails the test instead of reading
  // nothing.
  TZeltaGUIObjectVisual* object = parts.at(part.Name);
  EXPECT_EQ(object->Left, part.Left);
  EXPECT_EQ(object->Top, part.Top);
  EXPECT_EQ(object->Width, part.Width);
  EXPECT_EQ(object->Height, part.Height);
}

const HeaderPart kHeaderParts[] = {
    {"header", 0, 0, 900, 100},  {"background", 0, 0, 900, 100}, {"logo", 10, 10, 150, 82},
    {"version", 696, 83, 200, 15}, {"close", 860, 0, 40, 40},
};

INSTANTIATE_TEST_SUITE_P(Form900x500, StandardHeader, ::testing::ValuesIn(kHeaderParts),
                         [](const ::testing::TestParamInfo<HeaderPart>& row) { return std::string(row.param.Name); });

TEST_F(WidgetTest, HeaderCarriesItsPicturesVersionAndCloseGroup) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(900, 500));
  // The global version string is restored right after creation, yet the label still shows "2.0.4".
  // The header must therefore have taken the text at creation.
  const char* savedVersion = QVRP.myAPP_ProductVersion;
  QVRP.myAPP_ProductVersion = "2.0.4";
  TZeltaGUIFormHeader* header = form->CreateFormHeader(40, true);
  QVRP.myAPP_ProductVersion = savedVersion;
  EXPECT_EQ(header->TypeClass, static_cast<uint32_t>(GTC_ZeltaGUIFormHeader));
  EXPECT_EQ(header->Height, 40);
  EXPECT_STREQ(header->lVersion->Text.Text(), "2.0.4");
  EXPECT_EQ(header->lVersion->GUIFont.Size, 9u);
  EXPECT_EQ(header->lVersion->GUIFont.Style, 1u);
  EXPECT_EQ(header->imgBackGround->ZeltaImage.Width, 900u);
  EXPECT_GT(header->imgLogo->ZeltaImage.Width, 0u);
  EXPECT_NE(header->bClose->imgOver, nullptr);
  EXPECT_FALSE(header->bClose->btnImg->ParentColor);
  EXPECT_TRUE(header->imgBackGround->MouseEnabled);

  // A height of -1 makes the header fill the client area, and false creates it hidden.
  TZeltaGUIFormHeader* filling = form->CreateFormHeader(-1, true);
  EXPECT_EQ(filling->Align, static_cast<uint32_t>(gtlClient));
  TZeltaGUIFormHeader* hidden = form->CreateFormHeader(40, false);
  EXPECT_FALSE(hidden->Visible);
}

// The form moves by the pointer's distance from the press, not from the previous drag. From (400,
// 30) to (430, 45) is 30 by 15, which gives (130, 65). The first drag notes the start and moves
// nothing.
TEST_F(WidgetTest, HeaderDragMovesTheFormByThePointersMovement) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(900, 500));
  form->Left = 100;
  form->Top = 50;
  form->CreateFormHeader(100, true);
  form->Redraw();
  // Pressed on the background (away from the logo, text and close button), then dragged.
  form->GenerateMouseEvent(gmePress, 400, 30, 500, 80, 0, 0);
  form->GenerateMouseEvent(gmeDrag, 410, 35, 510, 85, 0, 0);
  EXPECT_EQ(form->Left, 100);
  EXPECT_EQ(form->Top, 50);
  form->GenerateMouseEvent(gmeDrag, 430, 45, 530, 95, 0, 0);
  EXPECT_EQ(form->Left, 130);
  EXPECT_EQ(form->Top, 65);
  form->GenerateMouseEvent(gmeRelease, 430, 45, 530, 95, 0, 0);
}

// The press at (880, 20) lies inside the close button, which spans 860 to 900 and 0 to 40. The
// press alone, without a release, sets ModalResult to 19, ends execution and logs the close.
TEST_F(WidgetTest, CloseButtonClosesWith19) {
  std::unique_ptr<TZeltaGUIForm> form(NewExecutingForm(900, 500));
  form->CreateFormHeader(100, true);
  form->Redraw();
  LogCapture log;
  form->GenerateMouseEvent(gmePress, 880, 20, 880, 20, 0, 0);
  EXPECT_EQ(form->ModalResult, 19);
  EXPECT_FALSE(form->FormInExecute.load());
  EXPECT_TRUE(log.Has("Cliente Fechou a janela pela TZeltaGUIFormHeader_ClosePress")) << log.Text();
}
