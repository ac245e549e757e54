// gui_bench: the cost of repainting a form beside the least a window can cost, in one run on an
// Xvfb of its own (llvmpipe): a full update bracket (layout, paint of 50 boxes with borders,
// buffer swap, context made current and released) of a 900 x 500 form, and a bare clear and
// swap of a plain GLX window of the same size. Then the ratio, with its target (<= 3x). And the
// cost of text: the same form with 20 labels showing a line of text each (one texture uploaded
// per line and paint) beside that form with the labels empty (target <= 2x). llvmpipe
// draws on the calling thread (LP_NUM_THREADS=0, as in the tests): steadier figures on a busy
// machine than with its rasteriser threads.
// Not a test: run it by hand (CTest runs it once, briefly, so that it keeps working).
//
// Map:
//   Xvfb and toolkit   one server for the run; the form shown on a thread of its own (the event
//                      thread), repainted from the benchmark thread as a worker would
//   benchmarks         FormRepaint, BareClearAndSwap, LabelsWithText, LabelsWithoutText
//   summary            a reporter that keeps the figures and prints the two ratios
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "TZeltaGUI_Start.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUILabel.h"
#include "XSession.h"
// Xlib and GLX last: their macros (None, Status, Bool) stay out of the headers above.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

const int kWidth = 900;
const int kHeight = 500;
const int kBoxes = 50;
const int kLabels = 20;

XvfbServer* Server = nullptr;

// A form whose worker waits until it is closed.
class BenchForm : public TZeltaGUIForm {
 public:
  BenchForm() : TZeltaGUIForm(nullptr) {}
};

BenchForm* BuildForm() {
  BenchForm* form = new BenchForm();
  form->DebugMarkName = "bench";
  form->Width = kWidth;
  form->Height = kHeight;
  // Ten columns of five rows, each box with a 2-pixel border.
  for (int i = 0; i < kBoxes; ++i) {
    TZeltaGUIBox* box = new TZeltaGUIBox(form);
    box->Align = gtlNone;
    box->Left = 10 + (i % 10) * 88;
    box->Top = 10 + (i / 10) * 96;
    box->Width = 80;
    box->Height = 88;
    box->Fill.Kind = 1;
    box->Fill.ColorARGB = 0xFF000000u | (static_cast<uint32_t>(i) * 0x050A0F);
    box->Border.Kind = 1;
    box->Border.Size = 2;
    box->Border.ColorARGB = 0xFF202020;
  }
  return form;
}

// Four columns of five labels on their own fill, each with one line of text or none.
BenchForm* BuildLabelForm(bool withText) {
  BenchForm* form = new BenchForm();
  form->DebugMarkName = "bench";
  form->Width = kWidth;
  form->Height = kHeight;
  for (int i = 0; i < kLabels; ++i) {
    TZeltaGUILabel* label = new TZeltaGUILabel(form);
    label->Align = gtlNone;
    label->Left = 10 + (i % 4) * 220;
    label->Top = 10 + (i / 4) * 96;
    label->Width = 210;
    label->Height = 88;
    label->Fill.Kind = 1;
    label->Fill.ColorARGB = 0xFF0088C3;
    char text[64];
    snprintf(text, sizeof(text), "Certificado %02d v\xE1lido at\xE9 2027", i + 1);
    if (withText) label->SetText(text);
  }
  return form;
}

void RepaintWhileShown(benchmark::State& state, BenchForm* form) {
  std::thread eventThread([form] { form->ShowModal(); });
  while (!form->WindowShown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto _ : state) {
    form->BeginUpdate();
    form->EndUpdate();
  }
  form->Close(18);
  eventThread.join();
  delete form;
}

void FormRepaint(benchmark::State& state) { RepaintWhileShown(state, BuildForm()); }
void LabelsWithText(benchmark::State& state) { RepaintWhileShown(state, BuildLabelForm(true)); }
void LabelsWithoutText(benchmark::State& state) { RepaintWhileShown(state, BuildLabelForm(false)); }

void BareClearAndSwap(benchmark::State& state) {
  Display* display = XOpenDisplay(Server->DisplayName().c_str());
  if (!display) {
    state.SkipWithError("no display");
    return;
  }
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                      GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  GLXContext context = visual ? glXCreateContext(display, visual, nullptr, True) : nullptr;
  if (!context) {
    if (visual) XFree(visual);
    XCloseDisplay(display);
    state.SkipWithError("no GLX context");
    return;
  }
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes windowAttributes{};
  windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  Window window = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput, visual->visual,
                                CWColormap, &windowAttributes);
  XMapWindow(display, window);
  XSync(display, False);
  glXMakeCurrent(display, window, context);
  for (auto _ : state) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glXSwapBuffers(display, window);
  }
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XFreeColormap(display, windowAttributes.colormap);
  XFree(visual);
  XCloseDisplay(display);
}

BENCHMARK(FormRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareClearAndSwap)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LabelsWithText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LabelsWithoutText)->Unit(benchmark::kMicrosecond)->UseRealTime();

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // With --benchmark_repetitions the median is kept, else the single run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        Times[name] = run.GetAdjustedRealTime();
        Medians[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !Medians[name]) {
        Times[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, bool> Medians;
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  XvfbServer server;
  std::string error;
  if (!server.Start(&error)) {
    fprintf(stderr, "gui_bench: %s\n", error.c_str());
    return 1;
  }
  Server = &server;
  TZeltaGUI_Start();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  TZeltaGUI_Stop();
  server.Stop();
  auto repaint = reporter.Times.find("FormRepaint");
  auto bare = reporter.Times.find("BareClearAndSwap");
  if (repaint != reporter.Times.end() && bare != reporter.Times.end() && bare->second > 0) {
    double ratio = repaint->second / bare->second;
    printf("\nFull repaint of a %dx%d form with %d boxes and borders: %.1f us; bare clear and swap: %.1f us\n", kWidth,
           kHeight, kBoxes, repaint->second, bare->second);
    printf("Ratio %.2fx (target <= 3.00x): %s\n", ratio, ratio <= 3.0 ? "met" : "NOT MET");
  }
  auto text = reporter.Times.find("LabelsWithText");
  auto plain = reporter.Times.find("LabelsWithoutText");
  if (text != reporter.Times.end() && plain != reporter.Times.end() && plain->second > 0) {
    double ratio = text->second / plain->second;
    printf("\nRepaint of a %dx%d form with %d labels of text: %.1f us; the same labels without text: %.1f us\n",
           kWidth, kHeight, kLabels, text->second, plain->second);
    printf("Ratio %.2fx (target <= 2.00x): %s\n", ratio, ratio <= 2.0 ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}
