// Window tests: an Xvfb of the test's own, a frames folder and the toolkit root, and a form whose
// worker runs the test's script while the main thread runs the modal loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "GuiTestSupport.h"
#include "TZeltaGUIObjectLayout.h"
#include "XSession.h"

class ScriptedForm : public TZeltaGUIForm {
 public:
  explicit ScriptedForm(std::function<void(ScriptedForm&)> script = nullptr)
      : TZeltaGUIForm(nullptr), Script(std::move(script)) {
    DebugMarkName = "form";
  }
  bool OnExecuteLoop() override {
    if (Script) Script(*this);
    return true;
  }
  // Polls until the form no longer executes; false after the time limit.
  bool WaitClosed(int timeoutMS) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    while (FormInExecute.load()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // A value of the tree copied as the toolkit's threads leave it: under the update lock, which
  // the event thread (mouse, wheel) and every layout and paint hold while they change the tree.
  template <typename Value>
  Value ReadLocked(const Value& value) {
    TZeltaMutexGuard update(MutexUpdate);
    return value;
  }
  std::function<void(ScriptedForm&)> Script;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    frames = std::make_unique<ScreenshotFolder>();
    ASSERT_FALSE(frames->Path().empty());
    TZeltaGUI_Start();
  }
  void TearDown() override {
    TZeltaGUI_Stop();
    frames.reset();
    server.Stop();
  }

  // Waits for the first frame that lists the object; a failed wait fails the test.
  ScreenFrame FrameWith(const std::string& name, uint32_t afterNumber = 0) {
    ScreenFrame frame;
    EXPECT_TRUE(frames->WaitForObject(name, 10000, &frame, afterNumber)) << "no frame with " << name;
    return frame;
  }

  // The newest frame once no new one has come for quietMS (the first paint and the server's
  // first Expose are both over).
  ScreenFrame QuietFrame(const std::string& name, int quietMS = 250) {
    ScreenFrame frame = FrameWith(name);
    ScreenFrame later;
    while (frames->WaitForFrameAfter(frame.Number, quietMS, &later)) frame = later;
    return frame;
  }

  XvfbServer server;
  std::unique_ptr<ScreenshotFolder> frames;
};

inline TZeltaGUIBox* NewColouredBox(TZeltaGUIObjectVisual* parent, const char* name, TZeltaGUIAlignLayout align,
                                    int width, int height, uint32_t fill) {
  TZeltaGUIBox* box = NewBox(parent, name, align, width, height);
  box->Fill.Kind = 1;
  box->Fill.ColorARGB = fill;
  return box;
}
