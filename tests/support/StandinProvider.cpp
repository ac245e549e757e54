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

// The script's path is joined at compile time by string-literal concatenation with
// TOKORA_TEST_SERVERS_DIR, which the #error above requires.
const char kScript[] = TOKORA_TEST_SERVERS_DIR "/provider/standin_provider.py";
// A control call may wait for the phone (waitSeconds) or for the users' keys.
const int kControlTimeoutSeconds = 120;

// Writes the whole buffer, advancing past partial sends and retrying on EINTR. MSG_NOSIGNAL makes
// a closed peer an error return instead of a SIGPIPE that would end the test program. A zero or
// failed send gives false.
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

// Starting in the constructor means a failure leaves port_ at 0, so IsRunning() is false and
// error_ says why.
StandinProvider::StandinProvider(const std::vector<std::string>& extraArguments) { Start(extraArguments); }

StandinProvider::~StandinProvider() { Stop(); }

void StandinProvider::Start(const std::vector<std::string>& extraArguments) {
  std::string line;
  // The lambda captures extraArguments by reference. That is sound because process_.Start calls it
  // before returning, with the folder it just made.
  bool started = process_.Start("tokora-standin", [&](const std::string& folder) {
    std::vector<std::string> arguments = {"-B", kScript, "--workdir", folder + "/work", "--exit-on-stdin-eof"};
#ifdef TOKORA_STANDIN_KEY_CACHE
    // Fresh RSA keys for every test process would cost seconds each; the build keeps one set.
    arguments.insert(arguments.end(), {"--key-cache", TOKORA_STANDIN_KEY_CACHE});
#endif
    // Extra arguments go last, after the fixed ones.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return arguments;
  }, &line);
  if (!started) {
    error_ = process_.ErrorText();
    return;
  }
  // Each value comes from the ready line's JSON fields. A field that atoi cannot read gives 0,
  // which the check below treats as failure.
  port_ = static_cast<uint16_t>(atoi(LoopbackServer::JsonField(line, "port").c_str()));
  controlPort_ = static_cast<uint16_t>(atoi(LoopbackServer::JsonField(line, "control_port").c_str()));
  caFile_ = LoopbackServer::JsonField(line, "ca_file");
  // Any missing value counts as a failed start: port_ is reset so IsRunning() is false, while the
  // process itself is left for Stop or the destructor.
  if (port_ == 0 || controlPort_ == 0 || caFile_.empty()) {
    port_ = 0;
    error_ = "unexpected ready line: " + line;
  }
}

void StandinProvider::Stop() { process_.Stop(); }

std::string StandinProvider::ServerLog() const { return process_.Log(); }

std::string StandinProvider::Url(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_) + path;
}

// Each call opens its own connection. status and reply are cleared first, so every early failure
// leaves 0 and an empty body.
bool StandinProvider::Control(const std::string& method, const std::string& path, const std::string& jsonBody,
                              std::string* reply, int* status) const {
  if (status != nullptr) *status = 0;
  if (reply != nullptr) reply->clear();
  if (controlPort_ == 0) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The two timeouts bound a hung server. A timed-out recv returns -1, which ends the read loop
  // with whatever had arrived.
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
  // The request is sent only when connect succeeded. If either step fails, the loop is skipped and
  // the empty answer makes the call return false.
  bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && SendAll(fd, request);
  // HTTP/1.0: the server closes the connection after its reply.
  for (char buffer[4096]; sent;) {
    ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    answer.append(buffer, static_cast<size_t>(count));
  }
  close(fd);
  // sscanf skips the protocol token and reads the code, so "HTTP/1.0 404 Not Found" gives 404. The
  // status and body are then still handed back, but the result is false.
  size_t headerEnd = answer.find("\r\n\r\n");
  int code = 0;
  if (headerEnd == std::string::npos || sscanf(answer.c_str(), "HTTP/%*s %d", &code) != 1) return false;
  if (status != nullptr) *status = code;
  if (reply != nullptr) *reply = answer.substr(headerEnd + 4);
  return code == 200;
}

// An empty string stands for both failure and an empty body.
std::string StandinProvider::Get(const std::string& path) const {
  std::string reply;
  return Control("GET", path, "", &reply) ? reply : std::string();
}

std::string StandinProvider::JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      quoted += escape;
      continue;
    }
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

bool StandinProvider::Answer(const std::string& action, const std::string& code, double waitSeconds) const {
  // std::to_string on a double prints six decimals, so 10 gives "10.000000", still a valid JSON
  // number. The code field is left out when empty, so the server picks the newest pending code.
  std::string body = "{\"action\":" + JsonString(action) + ",\"wait\":" + std::to_string(waitSeconds);
  if (!code.empty()) body += ",\"code\":" + JsonString(code);
  return Control("POST", "/phone", body + "}", nullptr);
}

bool StandinProvider::PushFault(const std::string& endpoint, const std::string& faultJson) const {
  // faultJson is inserted as is and must itself be valid JSON.
  return Control("POST", "/faults", "{\"endpoint\":" + JsonString(endpoint) + ",\"fault\":" + faultJson + "}", nullptr);
}

std::string StandinProvider::RequestLog(const std::string& endpoint) const {
  // The endpoint goes into the query without URL encoding.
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
  // An empty result means either that the user lookup failed or that the reply had no serial
  // field.
  return LoopbackServer::JsonField(Get("/users/" + name), "serial");
}

bool StandinProvider::SetNewVersion(const std::string& version, uint64_t size) const {
  // An empty version sends null to withdraw the offer. Otherwise ("9.0.0", 65536) gives
  // {"version":"9.0.0","size":65536}.
  std::string body = version.empty() ? "{\"version\":null}"
                                     : "{\"version\":" + JsonString(version) + ",\"size\":" + std::to_string(size) + "}";
  return Control("POST", "/version", body, nullptr);
}

bool StandinProvider::SetReleaseFault(const std::string& faultJson) const {
  return Control("POST", "/version/fault", faultJson, nullptr);
}

std::string StandinProvider::VersionDownloads() const { return Get("/version/downloads"); }

std::string StandinProvider::ReleasePublicKeyFile() {
  // The path is built at compile time, relative to the servers directory.
  return TOKORA_TEST_SERVERS_DIR "/../fixtures/release/release-test-public.pem";
}

bool StandinProvider::ScanQr(const std::string& qrText, std::string* record) const {
  // *record also receives the reply body of a non-200 answer, since Control fills it once a status
  // line is parsed.
  return Control("POST", "/phone/scan", "{\"qr\":" + JsonString(qrText) + "}", record);
}

bool StandinProvider::RequireAssociation(bool required) const {
  return Configure(required ? "{\"require_association\":true}" : "{\"require_association\":false}");
}

std::string StandinProvider::ReceivedIdentities() const { return Get("/identities"); }

bool StandinProvider::SetDevices(const std::string& rowsJson) const {
  return Control("POST", "/devices", "{\"devices\":" + rowsJson + "}", nullptr);
}

bool StandinProvider::Configure(const std::string& settingsJson) const {
  return Control("POST", "/config", settingsJson, nullptr);
}

bool StandinProvider::ExpireTokens() const { return Control("POST", "/tokens/expire", "{}", nullptr); }

std::string StandinProvider::IssueAccessToken(const std::string& user, int ttlSeconds) const {
  std::string body = "{\"kind\":\"access\",\"user\":" + JsonString(user) +
                     (ttlSeconds >= 0 ? ",\"ttl\":" + std::to_string(ttlSeconds) : std::string()) + "}";
  std::string reply;
  // Any failed call, or a reply without a token field, gives an empty string.
  if (!Control("POST", "/tokens/issue", body, &reply)) return "";
  return LoopbackServer::JsonField(reply, "token");
}

std::string StandinProvider::IssueAuthorizationToken(const std::string& dna) const {
  std::string reply;
  if (!Control("POST", "/tokens/issue", "{\"kind\":\"authorization\",\"dna\":" + JsonString(dna) + "}", &reply))
    return "";
  return LoopbackServer::JsonField(reply, "token");
}

bool StandinProvider::Reset() const { return Control("POST", "/reset", "{}", nullptr); }
