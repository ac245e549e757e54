// The error window with a message from outside that is long (150 characters) or many-lined (20
// lines), on an Xvfb of the test's own: the message wraps within its label, the window grows to
// show up to eight lines, what does not fit ends with the ellipsis, and every pixel of the text
// lies inside the label's rectangle (frames and their object lists).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "TFormMessageError.h"
#include "TZeltaGUILabel.h"
#include "TZeltaImage.h"
#include "WindowTestSupport.h"

namespace {

const char kCloseButton[] = "TZeltaGUIFormHeader.bClose";

struct Picture {
  TZeltaImage Image;
  bool Load(const std::string& path) { return Image.LoadFromFile(path.c_str(), ZIT_PNG) == 0; }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = Image.Bitmap.FileData + (static_cast<uint64_t>(y) * Image.Width + static_cast<uint64_t>(x)) * 4;
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
};

bool Inside(const ScreenObject& area, int x, int y) {
  return x >= area.Left && x < area.Left + area.Width && y >= area.Top && y < area.Top + area.Height;
}

std::string LongMessage() {
  std::string text =
      "O servi\xC3\xA7o de assinatura do provedor est\xC3\xA1 temporariamente indispon\xC3\xADvel; tente novamente "
      "em alguns minutos ou procure o suporte do seu provedor.";
  while (text.size() < 150) text += " Obrigado.";
  return text;
}

std::string TwentyLines() {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "Linha " + std::to_string(i) + " da mensagem do provedor\n";
  return text;
}

struct MessageCase {
  const char* Name;
  std::string (*Message)();
  bool Cut;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.Name; }

const MessageCase kMessages[] = {
    {"HundredAndFiftyCharacters", LongMessage, false},
    {"TwentyLines", TwentyLines, true},
};

class ErrorWindowMessage : public WindowTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ErrorWindowMessage, WrapsGrowsAndStaysInsideItsLabel) {
  const MessageCase& c = GetParam();
  TFormMessageError form;
  // The picture as it is without a message: pixels the message changes must lie in its label.
  ScreenFrame frame;
  std::thread closer([&] {
    if (!frames->WaitForObject("lInfo", 20000, &frame)) return;
    ClickObject(server.DisplayName(), frame, kCloseButton);
  });
  const std::string message = c.Message();
  EXPECT_EQ(19, form.AbreForm(0, "Falha na assinatura", message.c_str()));
  closer.join();
  const ScreenObject* info = frame.Find("lInfo");
  const ScreenObject* title = frame.Find("lTitulo");
  ASSERT_TRUE(info && title);
  // The standard height, or grown for the message's lines (eight at most), its label with it.
  EXPECT_GE(frame.WindowHeight, 240);
  if (c.Cut) {
    EXPECT_GT(frame.WindowHeight, 240);
    EXPECT_GT(info->Height, 240 - 40 - 120);
  }
  EXPECT_EQ(info->Top + info->Height, frame.WindowHeight - 40);
  const std::string shown = form.lInfo->FittedText();
  EXPECT_EQ(shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0, c.Cut) << shown;
  if (c.Cut) {
    size_t lines = 1;
    for (char ch : shown) lines += ch == '\n';
    EXPECT_EQ(lines, 8u) << shown;
  }

  // The same window without a message, at the same size: every pixel the message changes is in
  // its label.
  TFormMessageError empty;
  ScreenFrame plain;
  std::thread emptyCloser([&] {
    // The second window's first frame: its message label is empty (the first window's frames
    // after the one read above show the close button under the pointer).
    uint32_t after = frame.Number;
    while (frames->WaitForObject("lInfo", 20000, &plain, after)) {
      after = plain.Number;
      const ScreenObject* label = plain.Find("lInfo");
      if (label && label->Text.empty()) break;
    }
    ClickObject(server.DisplayName(), plain, kCloseButton);
  });
  empty.lInfo->SetText("");
  empty.lTitulo->SetText("Falha na assinatura");
  empty.Height = form.Height;
  empty.Fill = form.Fill;
  EXPECT_EQ(19, empty.ShowModal());
  emptyCloser.join();
  ASSERT_EQ(plain.WindowHeight, frame.WindowHeight);
  Picture withText, without;
  ASSERT_TRUE(withText.Load(frame.PngPath));
  ASSERT_TRUE(without.Load(plain.PngPath));
  int inside = 0, outside = 0;
  for (int y = 0; y < frame.WindowHeight; ++y)
    for (int x = 0; x < frame.WindowWidth; ++x) {
      if (withText.Rgb(x, y) == without.Rgb(x, y)) continue;
      ++(Inside(*info, x, y) ? inside : outside);
    }
  EXPECT_GT(inside, 300) << "the message is drawn";
  EXPECT_EQ(outside, 0) << "pixels of the message outside its label";
}

INSTANTIATE_TEST_SUITE_P(Messages, ErrorWindowMessage, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& row) { return std::string(row.param.Name); });

}  // namespace
