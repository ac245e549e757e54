// Shared pieces of the toolkit tests: the toolkit root for one test, a form that "executes"
// without a window (layout, mouse dispatch and animations need nothing more), and a recorder of
// callback calls (callbacks are plain functions).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ThreadWaits.h"

#include "TZeltaAppSteps.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIForm.h"

// The toolkit root from SetUp to TearDown.
class GuiRootTest : public ::testing::Test {
 protected:
  void SetUp() override { TZeltaGUI_Start(); }
  void TearDown() override { TZeltaGUI_Stop(); }
};

// A form marked as shown without a window: layout and mouse dispatch run as in a shown form.
inline TZeltaGUIForm* NewExecutingForm(int width, int height) {
  TZeltaGUIForm* form = new TZeltaGUIForm(nullptr);
  form->DebugMarkName = "form";
  form->Width = width;
  form->Height = height;
  form->FormInExecute = true;
  return form;
}

inline TZeltaGUIBox* NewBox(TZeltaGUIObjectVisual* parent, const char* name, TZeltaGUIAlignLayout align, int width,
                            int height) {
  TZeltaGUIBox* box = new TZeltaGUIBox(parent);
  box->DebugMarkName = name;
  box->Align = align;
  box->Width = width;
  box->Height = height;
  return box;
}

// Lines "<event> <object name>" in the order the callbacks ran.
class CallRecorder {
 public:
  static CallRecorder& Get() {
    static CallRecorder recorder;
    return recorder;
  }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

inline std::string NameOf(TZeltaGUIObject* object) {
  return object && object->DebugMarkName ? object->DebugMarkName : "(null)";
}
