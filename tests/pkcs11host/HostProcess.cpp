// HostProcess: posix_spawn with the environment given, a deadline on the wait.
#include "HostProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  // The file is created or truncated, readable by its owner only.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure, and the descriptor is closed either way.
  bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && written;
}

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> environment;
  for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(keep)) environment.push_back(std::string(keep) + "=" + value);
  return environment;
}

HostProcess::HostProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& errorFile, const std::string& inputFile)
    : errorFile_(errorFile) {
  // posix_spawn takes char* arrays, so the strings are copied into writable buffers. The copies
  // must outlive the spawn call.
  std::vector<std::string> arguments = argv, variables = environment;
  std::vector<char*> args, envp;
  for (std::string& argument : arguments) args.push_back(&argument[0]);
  args.push_back(nullptr);
  for (std::string& variable : variables) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptor 0 reads inputFile, 1 is discarded and 2 truncates and writes
  // errorFile.
  posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  // pid_ is only set on success. Otherwise it stays 0 and Wait returns the initial -1.
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = child;
  posix_spawn_file_actions_destroy(&actions);
}

HostProcess::~HostProcess() {
  // With zero seconds, Wait polls once and kills a child that is still running.
  if (pid_ > 0) Wait(0);
}

int HostProcess::Wait(double seconds) {
  if (pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  pid_t done = 0;
  // Polls every 20 ms without blocking, until the child ends or the deadline passes.
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid_, SIGKILL);
    // The blocking waitpid after SIGKILL reaps the child, so it leaves no zombie.
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status_ = -1;
  }
  pid_ = 0;
  // For example, an exit code of 3 gives 3, death by SIGTERM (15) gives 1015 and a waitpid error
  // gives -1. Since pid_ is already 0, later calls return this status again.
  status_ = done < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return status_;
}
