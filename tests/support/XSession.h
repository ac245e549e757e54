// Window tests against a real X server: an Xvfb started by the test on a display number it picks
// itself (-displayfd) and stopped by its process id; the frames the toolkit writes to
// TOKORA_SCREENSHOT_DIR with their lists of visible objects; clicks by object name with xdotool;
// pixels read from the frames' PNG files.
//
//   XvfbServer server;                  // ASSERT_TRUE(server.Start(&error)) << error;
//   ScreenshotFolder frames;            // sets TOKORA_SCREENSHOT_DIR for its life
//   ScreenFrame frame;
//   frames.WaitForObject("form.bOk", 5000, &frame);
//   ClickObject(server.DisplayName(), frame, "form.bOk");
//   ReadPixel(frame.PngPath, x, y, &rgb);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SavedEnvironment.h"

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts "Xvfb -displayfd FD -screen 0 WxHx24 -nolisten tcp -noreset" and waits for its display
  // number; points DISPLAY at it (put back by Stop), sets LIBGL_ALWAYS_SOFTWARE=1, and has Mesa
  // keep no shader cache (no files in HOME, no cache thread) and llvmpipe draw on the painting
  // thread itself (LP_NUM_THREADS=0: no rasteriser threads; exact thread counts, and parallel
  // tests do not each start a thread per core).
  bool Start(std::string* error, int width = 1280, int height = 800);
  // SIGTERM to the server's process id (SIGKILL after 5 s) and waits for it.
  void Stop();
  const std::string& DisplayName() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  SavedEnvironment savedDisplay_{"DISPLAY"};
  SavedEnvironment savedSoftware_{"LIBGL_ALWAYS_SOFTWARE"};
  SavedEnvironment savedShaderCache_{"MESA_SHADER_CACHE_DISABLE"};
  SavedEnvironment savedRasteriserThreads_{"LP_NUM_THREADS"};
};

struct ScreenObject {
  std::string Name;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  std::string Text;
};

// One frame: its picture and the objects that were visible in it (window coordinates), with the
// window's position on the screen.
struct ScreenFrame {
  std::string PngPath;
  std::string ObjectsPath;
  uint32_t Number = 0;
  int WindowX = 0;
  int WindowY = 0;
  int WindowWidth = 0;
  int WindowHeight = 0;
  std::string FormName;
  int FormLeft = 0;
  int FormTop = 0;
  std::vector<ScreenObject> Objects;

  // The first object of that name, or null.
  const ScreenObject* Find(const std::string& name) const;
};

// Parses an objects list (see TZeltaGUIFormObjects.h); false when it is malformed.
bool ParseScreenObjects(const std::string& text, ScreenFrame* frame);

// A scratch folder named by TOKORA_SCREENSHOT_DIR for the object's life, removed afterwards.
class ScreenshotFolder {
 public:
  ScreenshotFolder();
  ~ScreenshotFolder();
  ScreenshotFolder(const ScreenshotFolder&) = delete;
  ScreenshotFolder& operator=(const ScreenshotFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The newest complete frame (highest number); false when there is none.
  bool Newest(ScreenFrame* frame) const;
  // Waits (polling every 10 ms) for a frame numbered above afterNumber whose list holds the name.
  bool WaitForObject(const std::string& name, int timeoutMS, ScreenFrame* frame, uint32_t afterNumber = 0) const;
  // Waits for any frame numbered above afterNumber.
  bool WaitForFrameAfter(uint32_t afterNumber, int timeoutMS, ScreenFrame* frame) const;
  // Every complete frame, oldest first.
  std::vector<std::string> ObjectFiles() const;

 private:
  std::string path_;
  SavedEnvironment saved_{"TOKORA_SCREENSHOT_DIR"};
};

// Reads one pixel (0xRRGGBB) of a PNG file, x and y from the top left corner.
bool ReadPixel(const std::string& pngPath, int x, int y, uint32_t* rgb);

// Runs xdotool with the arguments on the display and waits for it; true when it ended with 0.
bool RunXdotool(const std::string& display, const std::vector<std::string>& arguments);
// Starts xdotool without waiting; the process id, or -1.
pid_t StartXdotool(const std::string& display, const std::vector<std::string>& arguments);
// Waits for a process started by StartXdotool; true when it ended with 0.
bool WaitXdotool(pid_t pid);

// The screen position of an object's centre in a frame.
bool ObjectCentreOnScreen(const ScreenFrame& frame, const std::string& name, int* x, int* y);
// Moves the pointer to the object's centre and clicks the button there.
bool ClickObject(const std::string& display, const ScreenFrame& frame, const std::string& name, int button = 1);

// Pointer input sent from the test process itself through the XTEST extension (what xdotool uses),
// for tests that click hundreds of times: starting xdotool costs some 40 ms a click. libXtst is
// loaded at run time (xdotool's own dependency; its headers need not be installed).
class XTestPointer {
 public:
  XTestPointer() = default;
  ~XTestPointer();
  XTestPointer(const XTestPointer&) = delete;
  XTestPointer& operator=(const XTestPointer&) = delete;

  bool Open(const std::string& display, std::string* error);
  bool MoveTo(int x, int y);
  // Press and release, flushed to the server.
  bool Click(int button);

 private:
  void* display_ = nullptr;
  void* library_ = nullptr;
  int (*fakeButton_)(void*, unsigned, int, unsigned long) = nullptr;
  int (*fakeMotion_)(void*, int, int, int, unsigned long) = nullptr;
};

// Threads of this process right now (entries of /proc/self/task).
int CountProcessThreads();

// Threads of this process once those just joined have left: a joined thread may stay in
// /proc/self/task for a moment after pthread_join returns (the kernel clears its id before it
// reaps it), one still running never leaves. Waits while the count is above expected (boundMS at
// most, only as the failure limit) and returns the count.
int CountProcessThreadsSettled(int expected, int boundMS = 10000);
