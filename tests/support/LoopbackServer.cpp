// LoopbackServer: start, ready line, stop and the small JSON reader for the server's replies.
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

// Absolute names and the empty name pass through unchanged; any other name is taken relative to
// the servers folder, so "routes.py" becomes TOKORA_TEST_SERVERS_DIR + "/routes.py".
std::string ServersPath(const std::string& name) {
  return name.empty() || name[0] == '/' ? name : std::string(TOKORA_TEST_SERVERS_DIR) + "/" + name;
}

// Encodes a code point below 0x10000 as one to three UTF-8 bytes. ParseString sends only codes of
// 0x100 and up, so for example 0x20AC takes the last branch and gives E2 82 AC.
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
  // The caller must place pos on the opening quote. On success pos ends just past the closing
  // quote, and the unescaped text is appended to out, which is not cleared first.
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
        // The four hex digits and a character after them must still fit in the text.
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
      // An escaped quote, backslash, slash or any other escaped character stands for itself.
      default: out->push_back(json[i]); break;
    }
  }
  // The text ended before a closing quote.
  return false;
}

// The NUL test is needed because strchr also matches the terminator of its set, so a NUL byte
// would otherwise count as a blank.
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
    // A key is required after '{' and after each ','. So "{}" returns false, as does any name that
    // is not found.
    if (!ParseString(json, &pos, &key)) return false;
    SkipBlanks(json, &pos);
    if (pos >= json.size() || json[pos] != ':') return false;
    ++pos;
    SkipBlanks(json, &pos);
    std::string text;
    if (pos < json.size() && json[pos] == '"') {
      if (!ParseString(json, &pos, &text)) return false;
    } else {
      // A number, true, false or null runs up to the next comma or closing brace, with trailing
      // blanks trimmed. For example "a": 12 , yields "12".
      size_t end = json.find_first_of(",}", pos);
      if (end == std::string::npos) return false;
      text = json.substr(pos, end - pos);
      while (!text.empty() && strchr(" \t\r\n", text.back()) != nullptr) text.pop_back();
      pos = end;
    }
    // The first member with a matching key wins, so later duplicates are never reached.
    if (key == name) {
      *value = text;
      return true;
    }
    SkipBlanks(json, &pos);
    // After a value only a comma continues the scan. A closing brace here means the name is
    // absent.
    if (pos >= json.size() || json[pos] != ',') return false;
    ++pos;
  }
}

}  // namespace

LoopbackServer::LoopbackServer(const Options& options) { Start(options); }

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Start(const Options& options) {
  std::string line;
  // ServerProcess makes the temp folder first and hands it to this callback to build the script's
  // arguments. ServerProcess puts the interpreter in front of them.
  bool started = process_.Start("tokora-loopback", [&](const std::string& folder) {
    std::vector<std::string> arguments = {ServersPath("loopback_server.py"), "--workdir", folder};
    for (const std::string& module : options.RouteModules) {
      arguments.push_back("--routes");
      arguments.push_back(ServersPath(module));
    }
    for (const std::string& name : options.ExtraNames) {
      arguments.push_back("--san");
      arguments.push_back(name);
    }
    return arguments;
  }, &line);
  if (!started) {
    error_ = process_.ErrorText();
    return;
  }
  // The ready line is a JSON object. atoi turns a missing or non-numeric port into 0.
  httpPort_ = static_cast<uint16_t>(atoi(JsonField(line, "http_port").c_str()));
  httpsPort_ = static_cast<uint16_t>(atoi(JsonField(line, "https_port").c_str()));
  httpsWrongNamePort_ = static_cast<uint16_t>(atoi(JsonField(line, "https_wrong_name_port").c_str()));
  caFile_ = JsonField(line, "ca_file");
  // Clearing httpPort_ makes IsRunning false. The spawned process is still left for the
  // destructor's Stop to end.
  if (httpPort_ == 0 || httpsPort_ == 0 || httpsWrongNamePort_ == 0 || caFile_.empty()) {
    httpPort_ = 0;
    error_ = "unexpected ready line: " + line;
  }
}

void LoopbackServer::Stop() { process_.Stop(); }

std::string LoopbackServer::ServerLog() const { return process_.Log(); }

std::string LoopbackServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string LoopbackServer::HttpsUrl(const std::string& path, const std::string& host) const {
  // The host goes into the URL as given, so a test can reach the same port under a name listed in
  // ExtraNames.
  return "https://" + host + ":" + std::to_string(httpsPort_) + path;
}

std::string LoopbackServer::HttpsWrongNameUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsWrongNamePort_) + path;
}

// Absence and a parse failure both give an empty string. HasJsonField tells an absent field from
// an empty one.
std::string LoopbackServer::JsonField(const std::string& json, const std::string& name) {
  std::string value;
  FindField(json, name, &value);
  return value;
}

bool LoopbackServer::HasJsonField(const std::string& json, const std::string& name) {
  std::string value;
  return FindField(json, name, &value);
}

// Binding to port 0 makes the kernel pick a free loopback port, which getsockname reports. listen
// is never called, and closing the socket leaves nothing on that port.
uint16_t LoopbackServer::ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    address.sin_port = 0;
  if (fd >= 0) close(fd);
  return ntohs(address.sin_port);
}
