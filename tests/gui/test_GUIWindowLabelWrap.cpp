// Labels that show a text from outside, in a real window: a 150-character message and a 20-line
// message wrapped (or cut) within the label's rectangle, the last line shown ending with the
// ellipsis when text was left out, and not one pixel of text outside the rectangle (read from the
// frame's picture and its object list).
#include <png.h>

#include <ostream>
#include <string>
#include <vector>

#include "TZeltaGUILabel.h"
#include "WindowTestSupport.h"

namespace {

const uint32_t kWhite = 0xFFFFFF;

// A frame's pixels, read once.
struct Picture {
  // Decodes the PNG with libpng's simplified API into 8-bit RGB rows, three bytes per pixel with
  // no padding, so that Rgb can index them directly. It returns false when the file cannot be
  // opened or decoded, and Width and Height stay 0 in that case.
  bool Load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so the format must be set before the buffer is sized;
    // a 500 x 300 picture in RGB needs 450000 bytes.
    Pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows of width * 3 bytes, which is the layout Rgb assumes.
    if (!png_image_finish_read(&image, nullptr, Pixels.data(), 0, nullptr)) {
      png_image_free(&image);
      return false;
    }
    Width = static_cast<int>(image.width);
    Height = static_cast<int>(image.height);
    return true;
  }
  uint32_t Rgb(int x, int y) const {
    // The offset of (x, y) is (y * Width + x) * 3, widened to size_t before the multiply. Nothing
    // is bounds-checked, so callers keep x in [0, Width) and y in [0, Height).
    const uint8_t* at = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
    // Packs the bytes as 0xRRGGBB, the same form as kWhite; for example, bytes FF, FF, FF give
    // 0xFFFFFF.
    return (static_cast<uint32_t>(at[0]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[2];
  }
  std::vector<uint8_t> Pixels;
  int Width = 0;
  int Height = 0;
};

std::string LongMessage() {
  std::string text =
      "O servi\xE7o de assinatura do provedor est\xE1 temporariamente indispon\xEDvel; tente novamente em alguns "
      "minutos ou procure o suporte do seu provedor de certificados.";
  // Pads with dots, or cuts, so the message is exactly 150 characters whatever the literal's
  // length.
  text.resize(150, '.');
  return text;
}

std::string TwentyLines() {
  std::string text;
  // Each of the twenty lines ends in a newline, so the text holds twenty hard line breaks before
  // any wrapping is done.
  for (int i = 1; i <= 20; ++i) text += "Linha " + std::to_string(i) + " da mensagem do provedor\n";
  return text;
}

struct WrapWindowCase {
  const char* Name;
  std::string (*Message)();
  TZeltaGUITextWrap Mode;
  bool Cut;  // text is left out: the last line shown ends with the ellipsis
};

// Lets GoogleTest print a case by its Name instead of by its raw bytes.
void PrintTo(const WrapWindowCase& c, std::ostream* out) { *out << c.Name; }

// Only the first case fits. Twenty lines and a single 150-character word overflow when wrapped,
// and the long message in ellipsis mode is cut to one line.
const WrapWindowCase kWrapWindowCases[] = {
    {"LongMessageWrapsAndFits", LongMessage, gtwWordWrap, false},
    {"TwentyLinesAreCutWithTheEllipsis", TwentyLines, gtwWordWrap, true},
    {"LongWordBreaksAtCharacters", [] { return std::string(150, 'W'); }, gtwWordWrap, true},
    {"LongMessageCutOnOneLine", LongMessage, gtwEllipsis, true},
};

class LabelWrapWindow : public WindowTest, public ::testing::WithParamInterface<WrapWindowCase> {};

TEST_P(LabelWrapWindow, TextStaysInsideTheLabel) {
  const WrapWindowCase& c = GetParam();
  const std::string message = c.Message();
  TZeltaGUILabel* label = nullptr;
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = QuietFrame("message");
    const ScreenObject* area = frame.Find("message");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Width, 300);
    EXPECT_EQ(area->Height, 100);
    Picture picture;
    ASSERT_TRUE(picture.Load(frame.PngPath));
    int inside = 0, outside = 0;
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        if (picture.Rgb(x, y) == kWhite) continue;
        // The bounds are half-open: a pixel at x == Left + Width already lies outside the label.
        const bool in = x >= area->Left && x < area->Left + area->Width && y >= area->Top && y < area->Top + area->Height;
        ++(in ? inside : outside);
      }
    EXPECT_GT(inside, 200) << "the text is drawn";
    EXPECT_EQ(outside, 0) << "pixels of the text outside the label";
    // The label is read after the frame, so FittedText is the text the label laid out for that
    // paint.
    const std::string shown = label->FittedText();
    const std::string ellipsis = "...";
    // The size test keeps compare from starting before the string's first character.
    const bool endsWithEllipsis = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, ellipsis) == 0;
    EXPECT_EQ(endsWithEllipsis, c.Cut) << shown;
    self.Close(63);
  });
  // The script reads label through its reference capture, so label must be set here, before
  // ShowModal runs the script.
  form.Width = 500;
  form.Height = 300;
  label = new TZeltaGUILabel(&form);
  label->DebugMarkName = "message";
  label->Align = gtlCenter;
  label->Width = 300;
  label->Height = 100;
  label->GUIFont.Size = 14;
  label->GUIFont.ColorARGB = 0xFF000000;
  label->GUIFont.AlignHorizontal = 1;
  label->TextWrap = c.Mode;
  label->SetText(message.c_str());
  EXPECT_EQ(form.ShowModal(), 63);
}

INSTANTIATE_TEST_SUITE_P(Messages, LabelWrapWindow, ::testing::ValuesIn(kWrapWindowCases),
                         [](const ::testing::TestParamInfo<WrapWindowCase>& row) { return std::string(row.param.Name); });

}  // namespace
