// LoopbackServer: runs tests/servers/loopback_server.py as a child process for network tests.
// It serves HTTP and HTTPS on 127.0.0.1 (ephemeral ports) with a CA made for this run; see the
// script for its endpoints (/echo, /status/NNN, /large, /slow, /chunked, /redirect, /reply)
// and for how later tests add their own route modules.
//
//   LoopbackServer server;              // started here; check IsRunning() / ErrorText()
//   server.HttpUrl("/echo")             // "http://127.0.0.1:<port>/echo"
//   server.HttpsUrl("/echo")            // verified with server.CAFile()
//
// The destructor stops the server (kill + waitpid) and removes its temp folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "ServerProcess.h"
#include <vector>

class LoopbackServer {
 public:
  struct Options {
    std::vector<std::string> RouteModules;  // extra route files (absolute, or relative to the servers folder)
    std::vector<std::string> ExtraNames;    // extra DNS names of the server certificate
  };

  LoopbackServer() : LoopbackServer(Options()) {}
  explicit LoopbackServer(const Options& options);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool IsRunning() const { return process_.Pid() > 0 && httpPort_ != 0; }
  // Why the start failed, with the server's own error output.
  const std::string& ErrorText() const { return error_; }

  uint16_t HttpPort() const { return httpPort_; }
  uint16_t HttpsPort() const { return httpsPort_; }
  // Same CA, but a certificate for another host name only.
  uint16_t HttpsWrongNamePort() const { return httpsWrongNamePort_; }
  const std::string& CAFile() const { return caFile_; }
  const std::string& Folder() const { return process_.Folder(); }

  std::string HttpUrl(const std::string& path) const;
  std::string HttpsUrl(const std::string& path, const std::string& host = "127.0.0.1") const;
  std::string HttpsWrongNameUrl(const std::string& path) const;

  // The body byte at position i of /large and /slow.
  static uint8_t PatternByte(uint64_t i) { return static_cast<uint8_t>(((i % 251) * 37 + 11) % 256); }

  // A member of a flat JSON object such as the /echo reply: string values unescaped, other
  // values as written; empty when absent.
  static std::string JsonField(const std::string& json, const std::string& name);
  static bool HasJsonField(const std::string& json, const std::string& name);

  // A loopback port on which nothing listens (bound, then closed); 0 when none could be had.
  static uint16_t ClosedPort();

 private:
  void Start(const Options& options);
  void Stop();
  std::string ServerLog() const;

  ServerProcess process_;
  uint16_t httpPort_ = 0;
  uint16_t httpsPort_ = 0;
  uint16_t httpsWrongNamePort_ = 0;
  std::string caFile_;
  std::string error_;
};
