// A test server run as a child process of the test program: the Python interpreter in a scratch
// folder of its own, ready once it prints its first line on standard output, stopped with
// SIGTERM (SIGKILL after 5 s) and its folder removed. Its standard error goes to server.log.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Makes "/tmp/<prefix>-XXXXXX", runs the interpreter with the arguments built for that folder
  // and waits for the ready line. False with ErrorText() when it could not start.
  bool Start(const std::string& prefix,
             const std::function<std::vector<std::string>(const std::string& folder)>& arguments,
             std::string* readyLine);
  void Stop();

  pid_t Pid() const { return pid_; }
  const std::string& Folder() const { return folder_; }
  const std::string& ErrorText() const { return error_; }
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  // The server ends when this end closes, so it never outlives a crashed test program.
  int stdinPipe_ = -1;
  std::string folder_;
  std::string error_;
};
