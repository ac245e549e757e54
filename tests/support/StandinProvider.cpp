// StandinProvider: start, ready line, stop, and the plain HTTP/1.0 client of the control port.
#include "StandinProvider.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "LoopbackServer.h"

extern char** environ;

#ifndef TOKORA_TEST_SERVERS_DIR
#error "TOKORA_TEST_SERVERS_DIR must name tests/servers"
#endif

namespace {

const char kPython[] = "/usr/bin/python3";
const char kScript[] = TOKORA_TEST_SERVERS_DIR "/provider/standin_provider.py";
// The interpreter start and the CA keys take well under a second; a loaded machine gets more.
const int kReadyTimeoutMs = 60000;
// A control call may wait for the phone (waitSeconds) or for the users' keys.
const int kControlTimeoutSeconds = 120;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Reads one line from fd within the deadline; false on end of file, error or time-out.
bool ReadLine(int fd, int timeoutMs, std::string* line) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t newline = line->find('\n');
    if (newline != std::string::npos) {
      line->resize(newline);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd entry = {fd, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[512];
    ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    line->append(buffer, static_cast<size_t>(count));
  }
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t count = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

StandinProvider::StandinProvider(const std::vector<std::string>& extraArguments) { Start(extraArguments); }

StandinProvider::~StandinProvider() { Stop(); }

void StandinProvider::Start(const std::vector<std::string>& extraArguments) {
  char pattern[] = "/tmp/tokora-standin-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = std::string("mkdtemp: ") + strerror(errno);
    return;
  }
  folder_ = pattern;

  int logFd = open((folder_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int out[2] = {-1, -1};
  int in[2] = {-1, -1};
  if (logFd < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
    error_ = std::string("log or pipes: ") + strerror(errno);
    for (int fd : {logFd, out[0], out[1], in[0], in[1]}) {
      if (fd >= 0) close(fd);
    }
    return;
  }

  std::vector<std::string> arguments = {kPython, "-B", kScript, "--workdir", folder_ + "/work", "--exit-on-stdin-eof"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(logFd);
  // The server ends when this end closes, so it never outlives a crashed test program.
  stdinPipe_ = in[1];
  if (spawned != 0) {
    error_ = std::string("posix_spawn ") + kPython + ": " + strerror(spawned);
    close(out[0]);
    return;
  }
  pid_ = pid;

  std::string line;
  bool ready = ReadLine(out[0], kReadyTimeoutMs, &line);
  close(out[0]);
  if (!ready) {
    error_ = "the stand-in provider did not get ready; its log:\n" + ServerLog();
    return;
  }
  port_ = static_cast<uint16_t>(atoi(LoopbackServer::JsonField(line, "port").c_str()));
  controlPort_ = static_cast<uint16_t>(atoi(LoopbackServer::JsonField(line, "control_port").c_str()));
  caFile_ = LoopbackServer::JsonField(line, "ca_file");
  if (port_ == 0 || controlPort_ == 0 || caFile_.empty()) {
    port_ = 0;
    error_ = "unexpected ready line: " + line;
  }
}

void StandinProvider::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t done = 0;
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

std::string StandinProvider::ServerLog() const {
  std::ifstream in(folder_ + "/server.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string StandinProvider::Url(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_) + path;
}

bool StandinProvider::Control(const std::string& method, const std::string& path, const std::string& jsonBody,
                              std::string* reply, int* status) const {
  if (status != nullptr) *status = 0;
  if (reply != nullptr) reply->clear();
  if (controlPort_ == 0) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct timeval timeout = {kControlTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(controlPort_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (!jsonBody.empty()) {
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(jsonBody.size()) + "\r\n";
  }
  request += "\r\n" + jsonBody;
  std::string answer;
  bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && SendAll(fd, request);
  // HTTP/1.0: the server closes the connection after its reply.
  for (char buffer[4096]; sent;) {
    ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    answer.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  size_t headerEnd = answer.find("\r\n\r\n");
  int code = 0;
  if (headerEnd == std::string::npos || sscanf(answer.c_str(), "HTTP/%*s %d", &code) != 1) return false;
  if (status != nullptr) *status = code;
  if (reply != nullptr) *reply = answer.substr(headerEnd + 4);
  return code == 200;
}

std::string StandinProvider::Get(const std::string& path) const {
  std::string reply;
  return Control("GET", path, "", &reply) ? reply : std::string();
}

std::string StandinProvider::JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

bool StandinProvider::Answer(const std::string& action, const std::string& code, double waitSeconds) const {
  std::string body = "{\"action\":" + JsonString(action) + ",\"wait\":" + std::to_string(waitSeconds);
  if (!code.empty()) body += ",\"code\":" + JsonString(code);
  return Control("POST", "/phone", body + "}", nullptr);
}

bool StandinProvider::PushFault(const std::string& endpoint, const std::string& faultJson) const {
  return Control("POST", "/faults", "{\"endpoint\":" + JsonString(endpoint) + ",\"fault\":" + faultJson + "}", nullptr);
}

std::string StandinProvider::RequestLog(const std::string& endpoint) const {
  return Get(endpoint.empty() ? "/requests" : "/requests?endpoint=" + endpoint);
}

bool StandinProvider::ClearRequestLog() const { return Control("POST", "/requests/clear", "{}", nullptr); }

std::string StandinProvider::UserCertificatePem(const std::string& name) const {
  return Get("/users/" + name + "/certificate.pem");
}

std::string StandinProvider::UserPublicKeyPem(const std::string& name) const {
  return Get("/users/" + name + "/public_key.pem");
}

std::string StandinProvider::UserSerial(const std::string& name) const {
  return LoopbackServer::JsonField(Get("/users/" + name), "serial");
}

bool StandinProvider::SetNewVersion(const std::string& version, uint64_t size) const {
  std::string body = version.empty() ? "{\"version\":null}"
                                     : "{\"version\":" + JsonString(version) + ",\"size\":" + std::to_string(size) + "}";
  return Control("POST", "/version", body, nullptr);
}

bool StandinProvider::Configure(const std::string& settingsJson) const {
  return Control("POST", "/config", settingsJson, nullptr);
}

bool StandinProvider::ExpireTokens() const { return Control("POST", "/tokens/expire", "{}", nullptr); }

bool StandinProvider::Reset() const { return Control("POST", "/reset", "{}", nullptr); }
