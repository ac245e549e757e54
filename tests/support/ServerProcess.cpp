// ServerProcess: spawn, ready line and stop of a test server.
#include "ServerProcess.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The child inherits the test process's environment through posix_spawn.
extern char** environ;

namespace {

const char kPython[] = "/usr/bin/python3";
// The interpreter start and key generation take well under a second; a loaded machine gets more.
const int kReadyTimeoutMs = 60000;

// This is the nftw callback. With FTW_DEPTH in Stop, each folder's contents are removed before the
// folder itself.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Reads one line from fd within the deadline; false on end of file, error or time-out.
bool ReadLine(int fd, int timeoutMs, std::string* line) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Data already in line is checked first, so a newline from an earlier read ends the loop
    // without another read. Anything after the newline is dropped.
    size_t newline = line->find('\n');
    if (newline != std::string::npos) {
      line->resize(newline);
      return true;
    }
    // The time left is recomputed on each pass, so interrupted polls and partial reads never
    // extend the overall deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd entry = {fd, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[512];
    ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) continue;
    // End of file means the child exited or closed stdout before writing a full line.
    if (count <= 0) return false;
    line->append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

bool ServerProcess::Start(const std::string& prefix,
                          const std::function<std::vector<std::string>(const std::string& folder)>& arguments,
                          std::string* readyLine) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    error_ = std::string("mkdtemp: ") + strerror(errno);
    return false;
  }
  folder_ = pattern;

  // The server's stderr goes to this file, which Log reads back when the start fails.
  int logFd = open((folder_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int out[2] = {-1, -1};
  int in[2] = {-1, -1};
  // O_CLOEXEC keeps these descriptors out of the child, except the three that dup2 installs as its
  // stdin, stdout and stderr.
  if (logFd < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
    error_ = std::string("log or pipes: ") + strerror(errno);
    for (int fd : {logFd, out[0], out[1], in[0], in[1]}) {
      if (fd >= 0) close(fd);
    }
    return false;
  }

  std::vector<std::string> command = {kPython};
  for (const std::string& argument : arguments(folder_)) command.push_back(argument);
  std::vector<char*> argv;
  // argv points into command's strings, so command must stay alive until posix_spawn returns.
  for (std::string& argument : command) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the child's ends. If out[1] stayed open here, ReadLine would
  // not see end of file when the child died.
  close(in[0]);
  close(out[1]);
  close(logFd);
  stdinPipe_ = in[1];
  if (spawned != 0) {
    error_ = std::string("posix_spawn ") + kPython + ": " + strerror(spawned);
    close(out[0]);
    return false;
  }
  pid_ = pid;

  std::string line;
  bool ready = ReadLine(out[0], kReadyTimeoutMs, &line);
  close(out[0]);
  // pid_ is already set, so Stop still ends the child and removes the folder after a failed start.
  if (!ready) {
    error_ = "the server did not get ready; its log:\n" + Log();
    return false;
  }
  *readyLine = line;
  return true;
}

void ServerProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t done = 0;
    // Polls up to 500 times at 10 ms, about 5 s, for the child to exit on SIGTERM before sending
    // SIGKILL.
    for (int i = 0; i < 500 && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (stdinPipe_ >= 0) {
    close(stdinPipe_);
    stdinPipe_ = -1;
  }
  if (!folder_.empty()) {
    nftw(folder_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    folder_.clear();
  }
}

// Returns an empty string when the log cannot be opened.
std::string ServerProcess::Log() const {
  std::ifstream in(folder_ + "/server.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
