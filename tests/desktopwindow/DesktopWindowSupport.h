// Window tests of the desktop main window: an Xvfb, a stand-in provider, a scratch home and the
// client root of the test's own; the window shown modally on the test's main thread while its
// worker (or a watcher thread) drives it; what the window shows read back from its frames.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TFormMain.h"
#include "TFormMainPages.h"
#include "TLisTZeltaCertificate.h"
#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TZeltaCertificate.h"
#include "SavedEnvironment.h"
#include "TZeltaAppConfig.h"
#include "TZeltaCertificateProvider.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaAppSteps.h"
#include "TZeltaGUI.h"
#include "TZeltaGUITabControl.h"
#include "XSession.h"

namespace desktoptest {

// The main window with the test's script in place of its own first page: the worker prepares
// the client as the window does, runs the script and returns (the window then closes with 18).
// Without a script the window's own worker runs.
class ScriptedMain : public TFormMain {
 public:
  bool OnExecuteLoop() override {
    if (!Script) return TFormMain::OnExecuteLoop();
    WasShown.store(true);
    PrepareForm();
    Script(*this);
    return true;
  }
  std::function<void(ScriptedMain&)> Script;
};

// UTF-8 (as the tests write texts) to the ISO-8859-1 the frames list.
inline std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What a frame must show: objects listed (visible), objects not listed, and texts of objects.
struct FrameExpectation {
  std::vector<std::string> shown;
  std::vector<std::string> hidden;
  std::vector<std::pair<std::string, std::string>> texts;  // name, UTF-8 text
};

// Why the frame does not match, or "" when it does.
inline std::string FrameMismatch(const ScreenFrame& frame, const FrameExpectation& expected) {
  for (const auto& name : expected.shown)
    if (!frame.Find(name)) return "not shown: " + name;
  for (const auto& name : expected.hidden)
    if (frame.Find(name)) return "shown: " + name;
  for (const auto& text : expected.texts) {
    const std::string wanted = Latin1(text.second);
    bool found = false;
    for (const auto& object : frame.Objects) found = found || (object.Name == text.first && object.Text == wanted);
    if (!found) return "no " + text.first + " with [" + text.second + "]";
  }
  return "";
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    ASSERT_TRUE(env->Provider().Reset());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    frames = std::make_unique<ScreenshotFolder>();
    ASSERT_FALSE(frames->Path().empty());
    TZeltaGUI_Start();
    ASSERT_TRUE(TMVProduct_SetNames());
    ASSERT_TRUE(QVCONFIG->SetValue("EXC_ReportAddress", ""));
    // The real token container program publishes what the certificate job installs.
    setenv("TOKORA_BUNDLES_DIR", TOKORA_TEST_BUNDLES_DIR, 1);
    savedRetryWait = TZeltaCertificateProvider::RetryWaitMs;
    TZeltaCertificateProvider::RetryWaitMs = 1;
    TZeltaCertificateProvider::TokenServiceProbe = nullptr;
    mvClient = new ROvuraVovozav();
  }
  void TearDown() override {
    if (form) {
      form->ReleaseJobs();
      delete form;
      form = nullptr;
    }
    delete mvClient;
    mvClient = nullptr;
    TZeltaCertificateProvider::RetryWaitMs = savedRetryWait;
    TZeltaGUI_Stop();
    frames.reset();
    server.Stop();
  }

  static StandinProvider& Provider() { return env->Provider(); }

  static std::string SubjectOf(const std::string& user) {
    std::string pem = Provider().UserCertificatePem(user);
    TZeltaCertificate certificate;
    if (!certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr)) return "";
    return certificate.SubjectName.Text();
  }

  // Shows the window (on this, the main thread) with the script on its worker.
  void RunScripted(std::function<void(ScriptedMain&)> script) {
    auto* scripted = new ScriptedMain();
    scripted->Script = std::move(script);
    form = scripted;
    form->ShowModal();
  }
  // Shows the window with its own worker; watch runs on a thread of its own, then the window
  // is closed as by the user.
  void RunWatched(std::function<void(TFormMain&)> watch) {
    form = new ScriptedMain();
    // As the program opens it: the version page first.
    form->BeginUpdate();
    form->TabControl->ActiveTab = form->TabVersion;
    form->EndUpdate();
    std::thread watcher([this, &watch] {
      watch(*form);
      form->Close(19);
    });
    form->ShowModal();
    watcher.join();
  }

  // Waits for a frame of the main window that matches; the last mismatch fails the test.
  ScreenFrame WaitFrame(const FrameExpectation& expected, int timeoutMS = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    ScreenFrame frame;
    std::string why = "no frame";
    for (;;) {
      if (frames->Newest(&frame) && frame.FormName == "TFormMain") {
        why = FrameMismatch(frame, expected);
        if (why.empty()) return frame;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "frame " << frame.Number << ": " << why;
    return frame;
  }

  static inline ProviderTestEnv* env = nullptr;
  SavedEnvironment savedBundles{"TOKORA_BUNDLES_DIR"};
  decltype(TZeltaCertificateProvider::RetryWaitMs) savedRetryWait{};
  XvfbServer server;
  std::unique_ptr<ScreenshotFolder> frames;
  TFormMain* form = nullptr;
};

}  // namespace desktoptest
