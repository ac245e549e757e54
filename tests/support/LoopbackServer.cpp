// LoopbackServer: start, ready line, stop and the small JSON reader for the server's replies.
#include "LoopbackServer.h"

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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

#ifndef TOKORA_TEST_SERVERS_DIR
#error "TOKORA_TEST_SERVERS_DIR must name tests/servers"
#endif

namespace {

const char kPython[] = "/usr/bin/python3";
// Key generation and the interpreter start take well under a second; a loaded machine gets more.
const int kReadyTimeoutMs = 60000;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::string ServersPath(const std::string& name) {
  return name.empty() || name[0] == '/' ? name : std::string(TOKORA_TEST_SERVERS_DIR) + "/" + name;
}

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

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Parses the JSON string at json[*pos] (on its opening quote). \u00XX gives the single byte
// 0xXX, since the server writes bodies as ISO-8859-1 text.
bool ParseString(const std::string& json, size_t* pos, std::string* out) {
  if (*pos >= json.size() || json[*pos] != '"') return false;
  for (size_t i = *pos + 1; i < json.size(); ++i) {
    char c = json[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= json.size()) return false;
    switch (json[i]) {
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        if (i + 4 >= json.size()) return false;
        uint32_t code = static_cast<uint32_t>(strtoul(json.substr(i + 1, 4).c_str(), nullptr, 16));
        if (code < 0x100) {
          out->push_back(static_cast<char>(code));
        } else {
          AppendUtf8(code, out);
        }
        i += 4;
        break;
      }
      default: out->push_back(json[i]); break;
    }
  }
  return false;
}

void SkipBlanks(const std::string& json, size_t* pos) {
  while (*pos < json.size() && strchr(" \t\r\n", json[*pos]) != nullptr && json[*pos] != '\0') ++*pos;
}

// Finds name in a flat JSON object; value is unescaped for strings, raw for the rest.
bool FindField(const std::string& json, const std::string& name, std::string* value) {
  size_t pos = 0;
  SkipBlanks(json, &pos);
  if (pos >= json.size() || json[pos] != '{') return false;
  ++pos;
  for (;;) {
    SkipBlanks(json, &pos);
    std::string key;
    if (!ParseString(json, &pos, &key)) return false;
    SkipBlanks(json, &pos);
    if (pos >= json.size() || json[pos] != ':') return false;
    ++pos;
    SkipBlanks(json, &pos);
    std::string text;
    if (pos < json.size() && json[pos] == '"') {
      if (!ParseString(json, &pos, &text)) return false;
    } else {
      size_t end = json.find_first_of(",}", pos);
      if (end == std::string::npos) return false;
      text = json.substr(pos, end - pos);
      while (!text.empty() && strchr(" \t\r\n", text.back()) != nullptr) text.pop_back();
      pos = end;
    }
    if (key == name) {
      *value = text;
      return true;
    }
    SkipBlanks(json, &pos);
    if (pos >= json.size() || json[pos] != ',') return false;
    ++pos;
  }
}

}  // namespace

LoopbackServer::LoopbackServer(const Options& options) { Start(options); }

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Start(const Options& options) {
  char pattern[] = "/tmp/tokora-loopback-XXXXXX";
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

  std::vector<std::string> arguments = {kPython, ServersPath("loopback_server.py"), "--workdir", folder_};
  for (const std::string& module : options.RouteModules) {
    arguments.push_back("--routes");
    arguments.push_back(ServersPath(module));
  }
  for (const std::string& name : options.ExtraNames) {
    arguments.push_back("--san");
    arguments.push_back(name);
  }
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
    error_ = "the server did not get ready; its log:\n" + ServerLog();
    return;
  }
  httpPort_ = static_cast<uint16_t>(atoi(JsonField(line, "http_port").c_str()));
  httpsPort_ = static_cast<uint16_t>(atoi(JsonField(line, "https_port").c_str()));
  httpsWrongNamePort_ = static_cast<uint16_t>(atoi(JsonField(line, "https_wrong_name_port").c_str()));
  caFile_ = JsonField(line, "ca_file");
  if (httpPort_ == 0 || httpsPort_ == 0 || httpsWrongNamePort_ == 0 || caFile_.empty()) {
    httpPort_ = 0;
    error_ = "unexpected ready line: " + line;
  }
}

void LoopbackServer::Stop() {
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

std::string LoopbackServer::ServerLog() const {
  std::ifstream in(folder_ + "/server.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LoopbackServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string LoopbackServer::HttpsUrl(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(httpsPort_) + path;
}

std::string LoopbackServer::HttpsWrongNameUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsWrongNamePort_) + path;
}

std::string LoopbackServer::JsonField(const std::string& json, const std::string& name) {
  std::string value;
  FindField(json, name, &value);
  return value;
}

bool LoopbackServer::HasJsonField(const std::string& json, const std::string& name) {
  std::string value;
  return FindField(json, name, &value);
}
