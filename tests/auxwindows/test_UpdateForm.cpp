// The update window in this process against the stand-in provider, on an Xvfb of the test's own,
// with a recording "xdg-open" first in PATH: the opening check with and without a newer version,
// "ATUALIZAR" downloading, verifying and handing the file over, each bad release ending in the
// error state with its text and nothing handed over or left behind, a cut download told as the
// connection's failure and resumed by the next window, a close during a slow download, the close
// while the worker is in the download round after round, and the state changed by
// compare-and-swap: of presses that meet, only one starts the work.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ConexTestSupport.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "SavedEnvironment.h"
#include "TFormUpdate.h"
#include "TMVGlobals.h"
#include "TZeltaAppConfig.h"
#include "TZeltaRotPadroes.h"
#include "WindowTestSupport.h"

namespace {

namespace fs = std::filesystem;

const char kCloseButton[] = "TZeltaGUIFormHeader.bClose";
const char kButton[] = "FormUpdate.bAction";
const char kButtonText[] = "FormUpdate.bAction.lInfoButton";
const char kMessage[] = "FormUpdate.lMessage";
const char kBar[] = "FormUpdate.pbDownload";
const std::string kErrorSentence =
    "Ocorreu um erro ao realizar o processo de atualiza\xE7\xE3o.\nPor favor, tente novamente e caso o erro "
    "persista, entre em contato com nosso suporte.";
const uint64_t kReleaseSize = 300 * 1024;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PatternText(uint64_t size) {
  std::string data(size, '\0');
  for (uint64_t i = 0; i < size; ++i) data[i] = static_cast<char>((i % 256 * 37 + 11) % 256);
  return data;
}

// Whether the download log (a JSON array) holds a request with this "skip".
bool HasSkip(const std::string& downloads, uint64_t skip) {
  const std::string key = "\"skip\":";
  for (size_t at = downloads.find(key); at != std::string::npos; at = downloads.find(key, at + 1)) {
    size_t value = at + key.size();
    while (value < downloads.size() && downloads[value] == ' ') ++value;
    const std::string digits = std::to_string(skip);
    const size_t end = value + digits.size();
    if (downloads.compare(value, digits.size(), digits) == 0 && end < downloads.size() &&
        (downloads[end] == ',' || downloads[end] == '}'))
      return true;
  }
  return false;
}

class UpdateForm : public WindowTest {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(env->Provider().Reset());
    ASSERT_TRUE(QVCONFIG->SetValue("VersionInstall", "1.0.0"));
    root.reset(new ROvuraVovozav());
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, conextest::MakeIdentity("estacao-update")));
    mvClient = root.get();
    // The system's "open" is a recorder: it notes the path and copies what it was given.
    tools = env->Home() + "/bin";
    fs::create_directories(tools);
    recorded = env->Home() + "/opened";
    std::ofstream(tools + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << recorded << ".path'\ncp \"$1\" '"
                                       << recorded << ".file'\n";
    fs::permissions(tools + "/xdg-open", fs::perms::owner_all);
    const char* systemPath = getenv("PATH");
    setenv("PATH", (tools + ":" + (systemPath ? systemPath : "/usr/bin:/bin")).c_str(), 1);
    TZeltaMemory temp;
    ASSERT_TRUE(QVRP.GetPathSystemTemp(&temp));
    tempFolder = temp.Text();
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(tempFolder, ignored)) fs::remove_all(entry.path(), ignored);
    fs::remove(recorded + ".path", ignored);
    fs::remove(recorded + ".file", ignored);
  }

  void TearDown() override {
    mvClient = nullptr;
    root.reset();
    path.Restore();
    WindowTest::TearDown();
  }

  // Runs a window; the script acts on its frames from another thread. The window's result. A
  // window the script could not bring to its end is closed, so that a failure never hangs.
  TQVError RunWindow(std::function<void()> script) {
    TFormUpdate form;
    std::thread actor([&] {
      script();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (form.FormInExecute.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (form.FormInExecute.load()) {
        ADD_FAILURE() << "the window did not end";
        form.Close(0);
      }
    });
    const TQVError result = form.AbreForm();
    actor.join();
    return result;
  }

  // The newest frame whose message holds text, within the time.
  bool WaitMessage(const std::string& text, ScreenFrame* frame, int timeoutMS = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    while (std::chrono::steady_clock::now() < end) {
      ScreenFrame newest;
      if (frames->Newest(&newest)) {
        const ScreenObject* message = newest.Find(kMessage);
        if (message && message->Text.find(text) != std::string::npos) {
          *frame = newest;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Click(const ScreenFrame& frame, const char* name) { EXPECT_TRUE(ClickObject(server.DisplayName(), frame, name)); }

  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(tempFolder, ignored)) names.push_back(entry.path().filename().string());
    return names;
  }

  static ProviderTestEnv* env;
  std::unique_ptr<ROvuraVovozav> root;
  std::string tools, recorded, tempFolder;
  SavedEnvironment path{"PATH"};
};

ProviderTestEnv* UpdateForm::env = nullptr;

TEST_F(UpdateForm, NoNewerVersionShowsOnlyItsDetailAndNoButton) {
  ScreenFrame shown;
  bool seen = false;
  const TQVError result = RunWindow([&] {
    seen = WaitMessage("Nenhuma", &shown);
    if (seen) Click(shown, kCloseButton);
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(QVERR_CLOSED_BY_USER, result);
  EXPECT_EQ("FormUpdate", shown.FormName);
  EXPECT_EQ("\n\nNenhuma Atualiza\xE7\xE3o Disponivel", shown.Find(kMessage)->Text);
  EXPECT_EQ(nullptr, shown.Find(kButton));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(UpdateForm, UpdateDownloadsVerifiesAndHandsTheFileOver) {
  ASSERT_TRUE(env->Provider().SetNewVersion("9.0.0", kReleaseSize));
  ScreenFrame offer;
  bool offered = false;
  const TQVError result = RunWindow([&] {
    offered = WaitMessage("Existe uma nova vers\xE3o", &offer);
    if (offered && offer.Find(kButton)) Click(offer, kButton);
  });
  ASSERT_TRUE(offered);
  ASSERT_NE(nullptr, offer.Find(kButtonText));
  EXPECT_EQ("ATUALIZAR", offer.Find(kButtonText)->Text);
  // The window closed by itself once the file was handed over.
  EXPECT_EQ(QVERR_CLOSED_BY_PROGRAM, result);
  const std::string opened = ReadFile(recorded + ".path");
  EXPECT_EQ(0u, opened.find(tempFolder + "/")) << opened;
  EXPECT_EQ(".deb", fs::path(opened).extension().string());
  EXPECT_EQ(PatternText(kReleaseSize), ReadFile(recorded + ".file"));
  // The download went out once, from the start; the second check came before it.
  const std::string downloads = env->Provider().VersionDownloads();
  EXPECT_TRUE(HasSkip(downloads, 0)) << downloads;
  EXPECT_EQ(2u, conextest::RequestCount(env->Provider(), "version_check"));
  // The bar was shown, and moved with the download.
  std::set<std::string> percents;
  for (const std::string& file : frames->ObjectFiles()) {
    ScreenFrame frame;
    const ScreenObject* text = nullptr;
    if (ParseScreenObjects(ReadFile(file), &frame) && frame.Find(kBar) &&
        (text = frame.Find("FormUpdate.pbDownload.lProgress")) != nullptr)
      percents.insert(text->Text);
  }
  EXPECT_GE(percents.size(), 2u);
}

struct BadRelease {
  const char* name;
  const char* fault;
  const char* detail;  // ISO-8859-1, the end of the message
};

void PrintTo(const BadRelease& c, std::ostream* out) { *out << c.name; }

const BadRelease kBadReleases[] = {
    {"TamperedByte", "{\"fault\":\"tampered\"}", "Dados do Arquivo recebido \xE9 invalido ( CheckSum Diferente )."},
    {"Truncated", "{\"fault\":\"truncated\"}", "Tamanho do arquivo recebido \xE9 diferente do anunciado."},
    {"OtherKey", "{\"fault\":\"other_key\"}", "Assinatura do arquivo recebido \xE9 inv\xE1lida."},
    // A signed file of an older release offered under the newer number.
    {"SignedForAnOlderVersion", "{\"fault\":\"other_version\"}", "Assinatura do arquivo recebido \xE9 inv\xE1lida."},
    {"NoSignature", "{\"fault\":\"no_signature\"}",
     "A atualiza\xE7\xE3o n\xE3o est\xE1 assinada e n\xE3o ser\xE1 instalada."},
};

class UpdateFormBadRelease : public UpdateForm, public ::testing::WithParamInterface<BadRelease> {};

TEST_P(UpdateFormBadRelease, EndsInTheErrorStateWithNothingHandedOverOrLeft) {
  const BadRelease& c = GetParam();
  ASSERT_TRUE(env->Provider().SetNewVersion("9.0.0", kReleaseSize));
  ASSERT_TRUE(env->Provider().SetReleaseFault(c.fault));
  ScreenFrame failed;
  bool seen = false;
  const TQVError result = RunWindow([&] {
    ScreenFrame offer;
    if (!WaitMessage("Existe uma nova vers\xE3o", &offer) || !offer.Find(kButton)) return;
    Click(offer, kButton);
    seen = WaitMessage(kErrorSentence, &failed);
    ScreenFrame last;
    if (seen && frames->Newest(&last)) Click(last, kCloseButton);
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(QVERR_CLOSED_BY_USER, result);
  EXPECT_EQ(kErrorSentence + "\n\n" + c.detail, failed.Find(kMessage)->Text);
  EXPECT_EQ(nullptr, failed.Find(kButton));
  EXPECT_FALSE(fs::exists(recorded + ".path"));
  EXPECT_TRUE(TempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, UpdateFormBadRelease, ::testing::ValuesIn(kBadReleases),
                         [](const ::testing::TestParamInfo<BadRelease>& row) { return row.param.name; });

TEST_F(UpdateForm, AnInstallerThatCannotBeOpenedIsShownAndItsFileDeleted) {
  ASSERT_TRUE(env->Provider().SetNewVersion("9.0.0", kReleaseSize));
  // No program takes the package.
  std::ofstream(tools + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << recorded << ".path'\nexit 3\n";
  ScreenFrame failed;
  bool seen = false;
  const TQVError result = RunWindow([&] {
    ScreenFrame offer;
    if (!WaitMessage("Existe uma nova vers\xE3o", &offer) || !offer.Find(kButton)) return;
    Click(offer, kButton);
    seen = WaitMessage("Falha ao tentar iniciar", &failed);
    ScreenFrame last;
    if (seen && frames->Newest(&last)) Click(last, kCloseButton);
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(QVERR_CLOSED_BY_USER, result);
  EXPECT_EQ("Falha ao tentar iniciar a instala\xE7\xE3o.", failed.Find(kMessage)->Text);
  // It was offered the verified file, which is gone now.
  EXPECT_TRUE(fs::exists(recorded + ".path"));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(UpdateForm, CutDownloadKeepsItsPartAndTheNextWindowContinuesIt) {
  ASSERT_TRUE(env->Provider().SetNewVersion("9.0.0", kReleaseSize));
  ASSERT_TRUE(env->Provider().SetReleaseFault("{\"fault\":\"cut\",\"after\":100000}"));
  ScreenFrame failed;
  bool seen = false;
  RunWindow([&] {
    ScreenFrame offer;
    if (!WaitMessage("Existe uma nova vers\xE3o", &offer) || !offer.Find(kButton)) return;
    Click(offer, kButton);
    seen = WaitMessage(kErrorSentence, &failed);
    ScreenFrame last;
    if (seen && frames->Newest(&last)) Click(last, kCloseButton);
  });
  ASSERT_TRUE(seen);
  // No answer carried a code: the window tells the transport's failure.
  EXPECT_EQ(kErrorSentence + "\n\nFalha na comunica\xE7\xE3o com o servidor.", failed.Find(kMessage)->Text);
  const std::vector<std::string> left = TempFiles();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(100000u, fs::file_size(tempFolder + "/" + left[0]));
  EXPECT_FALSE(fs::exists(recorded + ".path"));

  // The next window asks from the part's end and hands over the whole file.
  ASSERT_TRUE(env->Provider().SetReleaseFault("{\"fault\":null}"));
  const TQVError result = RunWindow([&] {
    ScreenFrame offer;
    if (WaitMessage("Existe uma nova vers\xE3o", &offer) && offer.Find(kButton)) Click(offer, kButton);
  });
  EXPECT_EQ(QVERR_CLOSED_BY_PROGRAM, result);
  EXPECT_EQ(PatternText(kReleaseSize), ReadFile(recorded + ".file"));
  const std::string downloads = env->Provider().VersionDownloads();
  EXPECT_TRUE(HasSkip(downloads, 100000)) << downloads;
}

TEST_F(UpdateForm, ClosingDuringASlowDownloadEndsTheWindowAtOnce) {
  ASSERT_TRUE(env->Provider().SetNewVersion("9.0.0", kReleaseSize));
  ASSERT_TRUE(env->Provider().SetReleaseFault("{\"fault\":\"slow\",\"chunk\":1024,\"interval\":3}"));
  std::chrono::steady_clock::time_point clicked;
  bool closing = false;
  const TQVError result = RunWindow([&] {
    ScreenFrame offer, bar;
    if (!WaitMessage("Existe uma nova vers\xE3o", &offer) || !offer.Find(kButton)) return;
    Click(offer, kButton);
    if (!frames->WaitForObject(kBar, 60000, &bar, offer.Number)) return;
    // The server now sends nothing for seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Click(bar, kCloseButton);
    closing = true;
    clicked = std::chrono::steady_clock::now();
  });
  const auto waited = std::chrono::steady_clock::now() - clicked;
  ASSERT_TRUE(closing);
  EXPECT_EQ(QVERR_CLOSED_BY_USER, result);
  // The server would take many minutes to send the file: the transfer was stopped, not awaited.
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(recorded + ".path"));
}

// Downloads the stand-in's log lists whose "complete" is value ("null" while it still sends).
int DownloadsWithComplete(const std::string& downloads, const std::string& value) {
  const std::string key = "\"complete\":";
  int count = 0;
  for (size_t at = downloads.find(key); at != std::string::npos; at = downloads.find(key, at + 1)) {
    size_t start = at + key.size();
    while (start < downloads.size() && downloads[start] == ' ') ++start;
    if (downloads.compare(start, value.size(), value) == 0) ++count;
  }
  return count;
}

// Until the stand-in's log holds count downloads with "complete" of that value; false past the bound.
bool WaitDownloads(const StandinProvider& provider, const std::string& value, int count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (DownloadsWithComplete(provider.VersionDownloads(), value) < count) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The window closed by the user while its worker is inside the download, round after round: the
// stand-in sends the first part of the release and holds the rest until the connection closes.
// Every showing ends with the user's result, the transfer is dropped (the stand-in sees the close),
// nothing is handed over, and no thread of the window is left.
TEST_F(UpdateForm, ClosingWhileTheWorkerIsInTheDownloadEndsCleanlyEveryRound) {
  const int kRounds = 50;
  ASSERT_TRUE(env->Provider().SetNewVersion("9.0.0", kReleaseSize));
  ASSERT_TRUE(env->Provider().SetReleaseFault("{\"fault\":\"held\",\"after\":100000}"));
  int threads = CountProcessThreads();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each window downloads from the start: no part kept by the last one.
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(tempFolder, ignored)) fs::remove_all(entry.path(), ignored);
    bool closing = false;
    const TQVError result = RunWindow([&] {
      ScreenFrame offer, bar;
      if (!WaitMessage("Existe uma nova vers\xE3o", &offer) || !offer.Find(kButton)) return;
      Click(offer, kButton);
      // The stand-in holds this round's download, and the window shows its bar.
      if (!WaitDownloads(env->Provider(), "null", 1)) return;
      if (!frames->WaitForObject(kBar, 60000, &bar, offer.Number)) return;
      Click(bar, kCloseButton);
      closing = true;
    });
    ASSERT_TRUE(closing);
    EXPECT_EQ(QVERR_CLOSED_BY_USER, result);
    // The stand-in saw the connection close: the hold ended with the file's first part sent.
    EXPECT_TRUE(WaitDownloads(env->Provider(), "false", round + 1)) << env->Provider().VersionDownloads();
    EXPECT_EQ(0, DownloadsWithComplete(env->Provider().VersionDownloads(), "null"));
    EXPECT_FALSE(fs::exists(recorded + ".path"));
    if (round == 0) {
      // The first window leaves what the display keeps for the process (its GL threads); every
      // later one must leave nothing. A thread that has just returned may still be listed for a
      // moment; the bound is only the failure limit.
      threads = CountProcessThreadsSettled(threads, 2000);
      continue;
    }
    ASSERT_EQ(CountProcessThreadsSettled(threads), threads) << "a thread outlived the window";
  }
}

TEST_F(UpdateForm, OfPressesThatMeetOnlyOneStartsTheUpdate) {
  TFormUpdate form;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    form.SetNewState(US_UpdateAvailable);
    std::atomic<int> ready{0};
    std::atomic<int> changed{0};
    std::vector<std::thread> presses;
    for (int i = 0; i < 4; ++i) {
      presses.emplace_back([&] {
        ++ready;
        while (ready.load() < 4) std::this_thread::yield();
        if (form.ChangeState(US_UpdateAvailable, US_CheckAndDownload)) ++changed;
      });
    }
    for (std::thread& press : presses) press.join();
    EXPECT_EQ(1, changed.load());
    EXPECT_EQ(US_CheckAndDownload, form.UpdateState.load());
    // The worker was woken once for the one change.
    EXPECT_TRUE(form.semExecuteAction.Wait(0));
    EXPECT_FALSE(form.semExecuteAction.Wait(0));
  }
  // A press of a button shown in a state the worker has left changes nothing.
  form.SetNewState(US_Downloading);
  ASSERT_TRUE(form.semExecuteAction.Wait(0));
  EXPECT_FALSE(form.ChangeState(US_UpdateAvailable, US_CheckAndDownload));
  EXPECT_FALSE(form.ChangeState(US_Error, US_UpdateAvailable));
  EXPECT_EQ(US_Downloading, form.UpdateState.load());
  EXPECT_FALSE(form.semExecuteAction.Wait(0));
}

}  // namespace
