// Xvfb, frames, xdotool and PNG pixels for the window tests.
#include "XSession.h"
#include "SanitizerThread.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// StartXdotool copies the child's environment from environ.
extern char** environ;

namespace {

// Polls waitpid without blocking every 5 ms. A reaped child or a waitpid error both count as
// exited, so callers do not kill a child that is already gone. On timeout it returns false with
// the child still unreaped.
bool WaitForExit(pid_t pid, int timeoutMS, int* status) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
  while (true) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    if (done < 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Reverses the frame file's escapes: \t, \n, \r and \xHH. Any other escaped character is kept as
// is, so "\\" gives one backslash, and a trailing lone backslash stays. A bad \x pair makes stoi
// throw, which ParseScreenObjects catches.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 't') {
      out += '\t';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

// getline drops a final empty field, so one is added back: "object\tname\t" gives
// {"object","name",""}. Inner empty fields are kept, and an empty line gives no fields at all.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

// "<pid>-<form>-<NNNNNN>.objects" -> NNNNNN.
uint32_t FrameNumber(const std::string& name) {
  // "123-Main-000042.objects" gives 42. A name without a dot or a dash gives 0.
  size_t dot = name.rfind('.');
  size_t dash = name.rfind('-', dot);
  if (dot == std::string::npos || dash == std::string::npos) return 0;
  return static_cast<uint32_t>(strtoul(name.substr(dash + 1, dot - dash - 1).c_str(), nullptr, 10));
}

}  // namespace

// Xvfb's -displayfd writes the display number it chose, followed by a newline, to the given
// descriptor. The pipe is close-on-exec, so only the copy made by dup2 survives the exec.
bool XvfbServer::Start(std::string* error, int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = "pipe failed";
    return false;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // Everything the child needs is made before fork: after it only async-signal-safe calls run.
  int childFd = fds[1] == 200 ? 201 : 200;
  std::string childFdText = std::to_string(childFd);
  pid_t pid = fork();
  if (pid == 0) {
    // dup2 gives the write end a descriptor without close-on-exec: Xvfb reports through it.
    dup2(fds[1], childFd);
    // Xvfb's own output goes to /dev/null so that it stays out of the test output.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", childFdText.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // If the exec fails, the child exits, and the parent then reads end-of-file instead of a
    // number.
    _exit(127);
  }
  // The parent must close its write end, or a child that exits without reporting would leave read
  // waiting until the poll times out.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    if (error) *error = "fork failed";
    return false;
  }
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  char c;
  while (number.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1) number += c;
  close(fds[0]);
  // Without a complete line, the child is killed and reaped so that no zombie stays behind.
  if (number.empty() || number.back() != '\n') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (error) *error = "Xvfb did not report a display (is it installed?)";
    return false;
  }
  // A reported "99\n" becomes display ":99".
  number.pop_back();
  pid_ = pid;
  display_ = ":" + number;
  // Setting these in the test process's environment passes them to every later child and library.
  // Mesa then renders in software, with the llvmpipe rasteriser thread count set to 0.
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  setenv("LP_NUM_THREADS", "0", 1);
  return true;
}

// Sends SIGTERM with 5 s of grace, then SIGKILL and a blocking reap. pid_ is then -1, so calling
// Stop again does nothing.
void XvfbServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitForExit(pid_, 5000, &status)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    savedDisplay_.Restore();
    savedSoftware_.Restore();
    savedShaderCache_.Restore();
    savedRasteriserThreads_.Restore();
  }
  pid_ = -1;
  display_.clear();
}

// The first object with the name wins. The pointer stays valid only while Objects is unchanged.
const ScreenObject* ScreenFrame::Find(const std::string& name) const {
  for (const ScreenObject& object : Objects)
    if (object.Name == name) return &object;
  return nullptr;
}

// Lines of unknown kinds, or with too few fields, are skipped. A non-numeric field throws and the
// parse gives false. Objects is cleared first, but other fields keep their earlier values when
// their line is absent. Success also needs a window line. For example,
// "object\tOK\t10\t20\t80\t24\tOK" adds OK at 10,20 with size 80x24.
bool ParseScreenObjects(const std::string& text, ScreenFrame* frame) {
  std::istringstream in(text);
  std::string line;
  bool sawWindow = false;
  frame->Objects.clear();
  try {
    while (std::getline(in, line)) {
      std::vector<std::string> fields = SplitTabs(line);
      if (fields.empty()) continue;
      if (fields[0] == "frame" && fields.size() >= 2) {
        frame->Number = static_cast<uint32_t>(std::stoul(fields[1]));
      } else if (fields[0] == "window" && fields.size() >= 5) {
        frame->WindowX = std::stoi(fields[1]);
        frame->WindowY = std::stoi(fields[2]);
        frame->WindowWidth = std::stoi(fields[3]);
        frame->WindowHeight = std::stoi(fields[4]);
        sawWindow = true;
      } else if (fields[0] == "form" && fields.size() >= 4) {
        frame->FormName = Unescape(fields[1]);
        frame->FormLeft = std::stoi(fields[2]);
        frame->FormTop = std::stoi(fields[3]);
      } else if (fields[0] == "object" && fields.size() >= 7) {
        ScreenObject object;
        object.Name = Unescape(fields[1]);
        object.Left = std::stoi(fields[2]);
        object.Top = std::stoi(fields[3]);
        object.Width = std::stoi(fields[4]);
        object.Height = std::stoi(fields[5]);
        object.Text = Unescape(fields[6]);
        frame->Objects.push_back(object);
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return sawWindow;
}

// On mkdtemp failure, path_ stays empty and TOKORA_SCREENSHOT_DIR is left unset.
ScreenshotFolder::ScreenshotFolder() {
  char pattern[] = "/tmp/tokora-frames-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
  if (!path_.empty()) setenv("TOKORA_SCREENSHOT_DIR", path_.c_str(), 1);
}

ScreenshotFolder::~ScreenshotFolder() {
  saved_.Restore();
  // KEEP_FRAMES leaves the pictures for a person to look at.
  if (!path_.empty() && !getenv("TOKORA_KEEP_FRAMES")) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

// Only names ending in ".objects" are kept. They are sorted by frame number, then path, so the
// oldest comes first, and names without a number sort as 0.
std::vector<std::string> ScreenshotFolder::ObjectFiles() const {
  std::vector<std::pair<uint32_t, std::string>> found;
  if (DIR* dir = opendir(path_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;
      if (name.size() < 8 || name.compare(name.size() - 8, 8, ".objects") != 0) continue;
      found.emplace_back(FrameNumber(name), path_ + "/" + name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& entry : found) paths.push_back(entry.second);
  return paths;
}

// Walks from the newest file down, skipping any that cannot be read or parsed. The picture's path
// swaps the 8-character ".objects" suffix for ".png".
bool ScreenshotFolder::Newest(ScreenFrame* frame) const {
  std::vector<std::string> files = ObjectFiles();
  for (auto at = files.rbegin(); at != files.rend(); ++at) {
    std::string text;
    if (!ReadFile(*at, &text) || !ParseScreenObjects(text, frame)) continue;
    frame->ObjectsPath = *at;
    frame->PngPath = at->substr(0, at->size() - 8) + ".png";
    return true;
  }
  return false;
}

// Polls every 10 ms, checking the deadline only after each try, so a timeout of 0 still tries
// once. Only the newest frame is examined, and it must be numbered above afterNumber. An empty
// name accepts any frame.
bool ScreenshotFolder::WaitForObject(const std::string& name, int timeoutMS, ScreenFrame* frame,
                                     uint32_t afterNumber) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
  while (true) {
    ScreenFrame newest;
    if (Newest(&newest) && newest.Number > afterNumber && (name.empty() || newest.Find(name))) {
      *frame = newest;
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ScreenshotFolder::WaitForFrameAfter(uint32_t afterNumber, int timeoutMS, ScreenFrame* frame) const {
  return WaitForObject("", timeoutMS, frame, afterNumber);
}

// The whole image is decoded to 8-bit RGB at 3 bytes per pixel with the default row stride. The
// pixel comes back packed as 0xRRGGBB, so pure red gives 0xFF0000. Coordinates are checked only
// after decoding.
bool ReadPixel(const std::string& pngPath, int x, int y, uint32_t* rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, pngPath.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  if (x < 0 || y < 0 || static_cast<png_uint_32>(x) >= image.width || static_cast<png_uint_32>(y) >= image.height)
    return false;
  const uint8_t* at = &pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3];
  *rgb = (static_cast<uint32_t>(at[0]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[2];
  return true;
}

// argv and envp point into words and environment, which must live until posix_spawnp returns. The
// child is not reaped here, so each pid needs a WaitXdotool.
pid_t StartXdotool(const std::string& display, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"xdotool"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // The display given, whatever DISPLAY says.
  std::vector<std::string> environment;
  for (char** at = environ; *at; ++at)
    if (strncmp(*at, "DISPLAY=", 8) != 0) environment.push_back(*at);
  environment.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Allows 10 s, then kills and reaps. The result is true only for exit status 0, and a pid of 0 or
// less, as from a failed spawn, gives false.
bool WaitXdotool(pid_t pid) {
  if (pid <= 0) return false;
  int status = 0;
  if (!WaitForExit(pid, 10000, &status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunXdotool(const std::string& display, const std::vector<std::string>& arguments) {
  return WaitXdotool(StartXdotool(display, arguments));
}

// Object positions are relative to the window. With the window at 100,50 and an object at 10,20
// sized 80x24, the centre is 150,82 (integer halves).
bool ObjectCentreOnScreen(const ScreenFrame& frame, const std::string& name, int* x, int* y) {
  const ScreenObject* object = frame.Find(name);
  if (!object) return false;
  *x = frame.WindowX + object->Left + object->Width / 2;
  *y = frame.WindowY + object->Top + object->Height / 2;
  return true;
}

// Moves the pointer and clicks within a single xdotool run.
bool ClickObject(const std::string& display, const ScreenFrame& frame, const std::string& name, int button) {
  int x = 0, y = 0;
  if (!ObjectCentreOnScreen(frame, name, &x, &y)) return false;
  return RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y), "click",
                              std::to_string(button)});
}

// Counts the entries of /proc/self/task except "." and "..", after StartSanitizerThread has run.
int CountProcessThreads() {
  StartSanitizerThread();
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Polls every 1 ms until the count drops to expected or the bound passes, then returns the last
// count for the caller to compare. A count below expected returns at once.
int CountProcessThreadsSettled(int expected, int boundMS) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMS);
  int count = CountProcessThreads();
  while (count > expected && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = CountProcessThreads();
  }
  return count;
}

// The display is closed before the library is unloaded.
XTestPointer::~XTestPointer() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  if (library_) dlclose(library_);
}

// libXtst is loaded at run time and its two functions are looked up by name. Whatever was set
// before a failure is released by the destructor.
bool XTestPointer::Open(const std::string& display, std::string* error) {
  library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    if (error) *error = "libXtst.so.6 not found";
    return false;
  }
  fakeButton_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(library_, "XTestFakeButtonEvent"));
  fakeMotion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(library_, "XTestFakeMotionEvent"));
  display_ = XOpenDisplay(display.c_str());
  if (!fakeButton_ || !fakeMotion_ || !display_) {
    if (error) *error = "XTEST not usable on " + display;
    return false;
  }
  return true;
}

// A screen of -1 means the current screen. XSync waits until the server has processed the motion,
// so the pointer is in place on return.
bool XTestPointer::MoveTo(int x, int y) {
  if (!display_ || !fakeMotion_(display_, -1, x, y, CurrentTime)) return false;
  XSync(static_cast<Display*>(display_), False);
  return true;
}

// Sends a press, then a release. XFlush only sends the requests and does not wait for the server
// to process them.
bool XTestPointer::Click(int button) {
  if (!display_) return false;
  bool sent = fakeButton_(display_, static_cast<unsigned>(button), True, CurrentTime) &&
              fakeButton_(display_, static_cast<unsigned>(button), False, CurrentTime);
  XFlush(static_cast<Display*>(display_));
  return sent;
}
