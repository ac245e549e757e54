// Programs the host tests start: a child with exactly the environment given, standard input from
// a file (or /dev/null) and standard error to a file; waited for with a deadline.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// The variables a child keeps from the test's own environment: PATH and the sanitizers' options.
std::vector<std::string> InheritedEnvironment();

class HostProcess {
 public:
  // Starts argv[0] with argv; Pid() is 0 when the start failed.
  HostProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& errorFile, const std::string& inputFile = "/dev/null");
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status; 1000 + signal when killed; -1 when it did not end within the seconds given
  // (then it is killed).
  int Wait(double seconds = 240);
  // The child's standard error so far.
  std::string Errors() const { return ReadFile(errorFile_); }

 private:
  pid_t pid_ = 0;
  int status_ = -1;
  std::string errorFile_;
};
