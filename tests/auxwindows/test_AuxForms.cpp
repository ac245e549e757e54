// The product's windows in this process, on an Xvfb of the test's own: the standard form, the
// error window with the texts it is given, and the progress bar laid out in a form.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "TFormMessageError.h"
#include "TFormPadrao.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIFormHeader.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIProgressBar.h"
#include "WindowTestSupport.h"

namespace {

const char kCloseButton[] = "TZeltaGUIFormHeader.bClose";

class AuxForms : public WindowTest {
 protected:
  // Clicks the close button of the newest frame that shows it, from another thread, while the
  // form's ShowModal runs on this one.
  std::thread CloseWhenShown(const std::string& mustShow = kCloseButton) {
    return std::thread([this, mustShow] {
      ScreenFrame frame;
      if (!frames->WaitForObject(mustShow, 20000, &frame)) return;
      if (!frames->WaitForObject(kCloseButton, 20000, &frame, 0)) return;
      ClickObject(server.DisplayName(), frame, kCloseButton);
    });
  }
};

TEST_F(AuxForms, StandardFormIsCentredWithItsTitleBarAndClosesWith19) {
  TFormPadrao form;
  form.DebugMarkName = "standard";
  std::thread closer = CloseWhenShown();
  EXPECT_EQ(19, form.ShowModal());
  closer.join();
  ScreenFrame frame;
  ASSERT_TRUE(frames->Newest(&frame));
  EXPECT_EQ(900, frame.WindowWidth);
  EXPECT_EQ(500, frame.WindowHeight);
  EXPECT_EQ((1280 - 900) / 2, frame.WindowX);
  EXPECT_EQ((800 - 500) / 2, frame.WindowY);
  ASSERT_NE(nullptr, form.FormHeader);
  EXPECT_EQ(100, form.FormHeader->Height);
  EXPECT_EQ(900, form.FormHeader->Width);
}

struct ErrorTextCase {
  const char* name;
  const char* title;  // UTF-8, or null
  const char* info;
  std::string shownTitle;  // ISO-8859-1
  std::string shownInfo;
};

void PrintTo(const ErrorTextCase& c, std::ostream* out) { *out << c.name; }

const ErrorTextCase kErrorTexts[] = {
    {"NoTexts", nullptr, nullptr, "N\xE3o Definida", "N\xE3o Definida"},
    {"Accents", "Tokora", "A solicita\xC3\xA7\xC3\xA3o foi rejeitada por outro dispositivo.", "Tokora",
     "A solicita\xE7\xE3o foi rejeitada por outro dispositivo."},
    {"SeveralLines", "Erro", "linha um\nlinha dois\nlinha tres", "Erro", "linha um\nlinha dois\nlinha tres"},
    {"TitleKeepsOneLine", "Primeira\nSegunda", "x", "Primeira", "x"},
    {"ControlsAreBlanks", "T\x01" "a", "a\tb", "T a", "a b"},
};

class ErrorWindow : public AuxForms, public ::testing::WithParamInterface<ErrorTextCase> {};

TEST_P(ErrorWindow, ShowsItsTextsUntilClosed) {
  const ErrorTextCase& c = GetParam();
  TFormMessageError form;
  std::thread closer([this, &form] {
    ScreenFrame frame;
    if (!frames->WaitForObject("lInfo", 20000, &frame)) return;
    // It does not close by itself: its worker has settled in the wait for the window's close,
    // and the window still shows.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (form.semOnExecuteLoop.Waiting() == 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(form.semOnExecuteLoop.Waiting(), 1u);
    EXPECT_TRUE(form.FormInExecute.load());
    ScreenFrame later;
    if (!frames->Newest(&later)) return;
    ClickObject(server.DisplayName(), later, kCloseButton);
  });
  EXPECT_EQ(19, form.AbreForm(0, c.title, c.info));
  closer.join();
  ScreenFrame frame;
  ASSERT_TRUE(frames->Newest(&frame));
  EXPECT_EQ("TFormMessageError", frame.FormName);
  EXPECT_EQ(600, frame.WindowWidth);
  EXPECT_EQ(240, frame.WindowHeight);
  const ScreenObject* title = frame.Find("lTitulo");
  const ScreenObject* info = frame.Find("lInfo");
  ASSERT_NE(nullptr, title);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(c.shownTitle, title->Text);
  EXPECT_EQ(c.shownInfo, info->Text);
  // The text area starts past the picture's left part; the message fills what the title leaves.
  EXPECT_EQ(170, title->Left);
  EXPECT_EQ(60, title->Top);
  EXPECT_EQ(60, title->Height);
  EXPECT_EQ(120, info->Top);
  EXPECT_EQ(240 - 40 - 120, info->Height);
  EXPECT_EQ(nullptr, frame.Find("TZeltaGUIFormHeader.imgLogo"));
  EXPECT_NE(nullptr, frame.Find(kCloseButton));
}

INSTANTIATE_TEST_SUITE_P(Texts, ErrorWindow, ::testing::ValuesIn(kErrorTexts),
                         [](const ::testing::TestParamInfo<ErrorTextCase>& row) { return row.param.name; });

TEST_F(AuxForms, ProgressBarFillsItsLaidOutBackground) {
  TZeltaGUIProgressBar* bar = nullptr;
  int32_t filled = -1, backWidth = -1;
  std::string text;
  ScriptedForm form([&](ScriptedForm& shown) {
    ScreenFrame frame;
    if (!frames->WaitForObject("bar", 10000, &frame)) return;
    shown.BeginUpdate();
    bar->SetValue(50, 0, 200);
    shown.EndUpdate();
    backWidth = bar->boxBack->Width;
    filled = bar->boxBar->Width;
    text = bar->lProgress->Text.Text();
    shown.Close(0);
  });
  form.Width = 800;
  form.Height = 200;
  bar = new TZeltaGUIProgressBar(&form);
  bar->DebugMarkName = "bar";
  bar->Align = gtlTop;
  bar->Height = 30;
  bar->MarginLeft = 30;
  bar->MarginRight = 30;
  // Not laid out yet: nothing is filled.
  bar->SetValue(50, 0, 100);
  EXPECT_EQ(0, bar->boxBar->Width);
  EXPECT_EQ("50%", std::string(bar->lProgress->Text.Text()));
  EXPECT_EQ(0, form.ShowModal());
  EXPECT_EQ(740, backWidth);
  EXPECT_EQ(185, filled);
  EXPECT_EQ("25%", text);
  EXPECT_EQ(GTC_ZeltaGUIProgressBar, bar->TypeClass);
  EXPECT_FLOAT_EQ(25.0f, bar->Percent);
}

}  // namespace
