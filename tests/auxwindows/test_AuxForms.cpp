// The product's windows in this process, on an Xvfb of the test's own: the standard form, the
// error window with the texts it is given, the progress bar laid out in a form, and the
// push-approval window against the stand-in provider: each way it ends with its result, and a
// stress table that closes it while its threads wait.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ConexTestSupport.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "SanitizerThread.h"
#include "TFormMessageError.h"
#include "TFormPadrao.h"
#include "TFormRequestPin.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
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
  bool grows;  // the message needs more lines than the standard window shows
};

void PrintTo(const ErrorTextCase& c, std::ostream* out) { *out << c.name; }

// A provider's message as long as they come, in plain ASCII (the same in both encodings).
const char kLongInfo[] =
    "O servico de assinatura do provedor esta temporariamente indisponivel por manutencao programada; "
    "tente novamente em alguns minutos ou chame o suporte.";
static_assert(sizeof(kLongInfo) - 1 == 150, "a message of 150 characters");

// "Linha 1\nLinha 2\n..." up to count lines.
std::string NumberedLines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) {
    if (line > 1) text += "\n";
    text += "Linha " + std::to_string(line);
  }
  return text;
}
const std::string kTwentyLines = NumberedLines(20);

const ErrorTextCase kErrorTexts[] = {
    {"NoTexts", nullptr, nullptr, "N\xE3o Definida", "N\xE3o Definida", false},
    {"Accents", "Tokora", "A solicita\xC3\xA7\xC3\xA3o foi rejeitada por outro dispositivo.", "Tokora",
     "A solicita\xE7\xE3o foi rejeitada por outro dispositivo.", false},
    {"SeveralLines", "Erro", "linha um\nlinha dois\nlinha tres", "Erro", "linha um\nlinha dois\nlinha tres", false},
    {"TitleKeepsOneLine", "Primeira\nSegunda", "x", "Primeira", "x", false},
    {"ControlsAreBlanks", "T\x01" "a", "a\tb", "T a", "a b", false},
    // Wrapped into more lines than the standard window shows: it grows.
    {"OneLineOf150Characters", "Tokora", kLongInfo, "Tokora", kLongInfo, true},
    // The label holds the whole message; the grown window shows its first 8 lines, the last
    // ending with an ellipsis (drawn, not listed: test_ErrorWindowMessage.cpp checks the cut).
    {"TwentyLinesGrowTheWindow", "Tokora", kTwentyLines.c_str(), "Tokora", kTwentyLines, true},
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
  if (c.grows) {
    EXPECT_GT(frame.WindowHeight, 240);
  } else {
    EXPECT_EQ(240, frame.WindowHeight);
  }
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
  EXPECT_EQ(frame.WindowHeight - 40 - 120, info->Height);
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

// ---- the push-approval window ----

const char kTime[] = "lInfoPushTime";

class ApprovalWindow : public AuxForms {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    AuxForms::SetUp();
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(Provider().Reset());
    // A code that outlives the window's three minutes; polls half a second apart.
    ASSERT_TRUE(Provider().Configure("{\"polling_interval\":0,\"code_ttl\":600}"));
    ASSERT_TRUE(TMVProduct_SetNames());
    std::error_code ignored;
    std::filesystem::remove_all(env->WorkFolder() + "/TokenSession", ignored);
    serial = Provider().UserSerial("rsa2048");
    ASSERT_FALSE(serial.empty());
    ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
    client.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&client->Identify, conextest::MakeIdentity("estacao-janela")));
    mvClient = client.get();
    key.ProcessControl.Update();
  }
  void TearDown() override {
    mvClient = nullptr;
    client.reset();
    AuxForms::TearDown();
  }

  static StandinProvider& Provider() { return env->Provider(); }
  bool SetServiceDown(bool down) {
    std::string reply;
    return Provider().Control("POST", "/service", down ? "{\"down\":true}" : "{\"down\":false}", &reply);
  }

  // Polls the provider logged, and how many of them it has answered.
  static void Polls(uint64_t* logged, uint64_t* answered) {
    TZeltaJSON log;
    *logged = *answered = 0;
    if (!conextest::LoadRequestLog(Provider(), "token", &log)) return;
    *logged = log.GetQtdArray();
    for (uint64_t i = 0; i < *logged; ++i)
      if (!conextest::Field(log, "reply_status", i).empty() && conextest::Field(log, "reply_status", i) != "null")
        ++*answered;
  }
  // Until the provider has seen (or answered) count polls in all; false past the limit.
  static bool WaitPolls(uint64_t count, bool answered, int timeoutMS = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    for (;;) {
      uint64_t logged = 0, replied = 0;
      Polls(&logged, &replied);
      if ((answered ? replied : logged) >= count) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The place in the provider's poll log of the poll that met a queued fault; -1 while none has.
  static int64_t FaultedPoll() {
    TZeltaJSON log;
    if (!conextest::LoadRequestLog(Provider(), "token", &log)) return -1;
    for (uint64_t i = 0; i < log.GetQtdArray(); ++i) {
      const std::string fault = conextest::Field(log, "fault", i);
      if (!fault.empty() && fault != "null") return static_cast<int64_t>(i);
    }
    return -1;
  }
  // Until a poll has met the queued fault; false past the limit.
  static bool WaitFaultedPoll(int timeoutMS = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    while (FaultedPoll() < 0) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  static ProviderTestEnv* env;
  std::string serial;
  std::unique_ptr<ROvuraVovozav> client;
  TMVProviderKey key;
};

ProviderTestEnv* ApprovalWindow::env = nullptr;

struct WindowEndCase {
  const char* name;
  const char* deviceCodeFault;  // or null
  const char* phone;            // the phone's answer once the countdown shows, or null
  bool providerGone;            // connections refused once the countdown shows
  TQVError result;
  const char* lastTime;  // the countdown's last text, or null
};

void PrintTo(const WindowEndCase& c, std::ostream* out) { *out << c.name; }

const WindowEndCase kWindowEnds[] = {
    {"Approved", nullptr, "approve", false, QVERR_SUCCESS, nullptr},
    {"Refused", nullptr, "reject", false, QVERR_REFUSED_OR_EXPIRED, nullptr},
    {"CodeExpiredOnTheProvider", nullptr, "expire", false, QVERR_EXPIRED, nullptr},
    // The code says it lives 2 s; the provider keeps it pending: the window's own countdown ends it.
    {"CountdownEndsAtZero", "{\"expires_in\":2}", nullptr, false, QVERR_EXPIRED, "00:00"},
    {"ProviderGone", nullptr, nullptr, true, QVERR_SERVICE_UNREACHABLE, nullptr},
};

class ApprovalWindowEnds : public ApprovalWindow, public ::testing::WithParamInterface<WindowEndCase> {};

TEST_P(ApprovalWindowEnds, WithTheResultOfWhatEndedIt) {
  const WindowEndCase& c = GetParam();
  if (c.deviceCodeFault) {
    ASSERT_TRUE(Provider().PushFault("devicecode", c.deviceCodeFault));
  }
  TFormRequestPin form(client.get());
  std::thread actor([&] {
    ScreenFrame frame;
    // A failure limit only: a slow build (ThreadSanitizer) shows the first frame much later.
    if (!frames->WaitForObject(kTime, 180000, &frame)) return;
    if (c.phone) Provider().Answer(c.phone, "", 20);
    if (c.providerGone && WaitPolls(1, true)) SetServiceDown(true);
  });
  const TQVError result = form.AbreForm(&key, serial.c_str(), nullptr);
  actor.join();
  if (c.providerGone) {
    EXPECT_TRUE(SetServiceDown(false));
  }
  EXPECT_EQ(c.result, result);
  ScreenFrame last;
  ASSERT_TRUE(frames->Newest(&last));
  ASSERT_NE(nullptr, last.Find(kTime));
  if (c.lastTime) {
    EXPECT_EQ(c.lastTime, last.Find(kTime)->Text);
  }
  // The polling has ended with the window.
  EXPECT_EQ(1u, form.Request.DoneRequest.load());
}

INSTANTIATE_TEST_SUITE_P(Ends, ApprovalWindowEnds, ::testing::ValuesIn(kWindowEnds),
                         [](const ::testing::TestParamInfo<WindowEndCase>& row) { return row.param.name; });

// Closing the window while its threads wait: the request thread in its provider request (the
// provider holds the poll) or asleep until its next poll, the countdown asleep until its tick.
struct StressCase {
  const char* name;
  const char* settings;   // of the stand-in
  const char* pollFault;  // of the first poll after the window is shown (close once it arrived), or null
  bool afterAnswer;       // close once a poll was answered (else once one arrived)
};

void PrintTo(const StressCase& c, std::ostream* out) { *out << c.name; }

const StressCase kStressCases[] = {
    {"RequestHeldByTheProvider", "{\"polling_interval\":0}", "{\"delay\":60}", false},
    {"RequestAsleepUntilItsNextPoll", "{\"polling_interval\":60}", nullptr, true},
    {"CountdownAtItsFirstTick", "{\"polling_interval\":0}", nullptr, false},
};

class ApprovalWindowStress : public ApprovalWindow, public ::testing::WithParamInterface<StressCase> {};

TEST_P(ApprovalWindowStress, ClosedWhileItsThreadsWait) {
  const StressCase& c = GetParam();
  const int kRounds = 50;
  ASSERT_TRUE(Provider().Configure(c.settings));
  int threads = CountProcessThreads();
  uint32_t lastFrame = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Provider().ClearRequestLog());
    TFormRequestPin form(client.get());
    bool clicked = false;
    std::thread user([&] {
      ScreenFrame frame;
      if (!frames->WaitForObject(kCloseButton, 20000, &frame, lastFrame)) return;
      if (c.pollFault) {
        // Queued only now: a poll held before the window is up (a slow first window) could reach
        // the request's own time limit, and the polling go on, before the close comes.
        if (!Provider().PushFault("token", c.pollFault) || !WaitFaultedPoll()) return;
      } else if (std::string(c.name) != "CountdownAtItsFirstTick" && !WaitPolls(1, c.afterAnswer)) {
        return;
      }
      clicked = ClickObject(server.DisplayName(), frame, kCloseButton);
    });
    const TQVError result = form.AbreForm(&key, serial.c_str(), nullptr);
    user.join();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(QVERR_CLOSED_BY_USER, result);
    EXPECT_EQ(1u, form.Request.DoneRequest.load());
    ScreenFrame newest;
    if (frames->Newest(&newest)) lastFrame = newest.Number;
    uint64_t logged = 0, answered = 0;
    Polls(&logged, &answered);
    if (c.pollFault) {
      // The held poll was the last: the close ended the polling inside it.
      EXPECT_EQ(static_cast<int64_t>(logged) - 1, FaultedPoll());
    } else if (c.afterAnswer) {
      // Its one poll was the one it waited on.
      EXPECT_EQ(1u, logged);
    }
    if (round == 0) {
      // The first window leaves what the display keeps for the process (its GL threads); every
      // later one must leave nothing.
      threads = CountProcessThreadsSettled(threads, 2000);
    } else {
      const int now = CountProcessThreadsSettled(threads);
      ASSERT_LE(now, threads) << now << " threads, " << threads << " after the first window";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, ApprovalWindowStress, ::testing::ValuesIn(kStressCases),
                         [](const ::testing::TestParamInfo<StressCase>& row) { return row.param.name; });

}  // namespace
