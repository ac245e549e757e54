// StandinProvider: runs tests/servers/provider/standin_provider.py as a child process, the
// provider's HTTPS services on 127.0.0.1 with a CA and users' keys made for this run.
//
//   StandinProvider provider;                  // started here; check IsRunning() / ErrorText()
//   provider.ServiceDomain()                   // "localhost:<port>" for CNX_ServiceDomain
//   provider.CAFile()                          // for CNX_CAFile
//   provider.HomeSettings()                    // preference lines: provider, CA, report address
//   provider.Url("/Service/...")               // "https://psccorvane.localhost:<port>/Service/..."
//   provider.Approve()                         // the phone approves the newest pending code
//   provider.PushFault("signature", "{\"signature\":\"short\"}")
//   provider.RequestLog("signature")           // JSON array of the requests received
//   provider.UserCertificatePem("rsa4096")     // users: "rsa2048", "rsa4096"
//
// Control calls go over plain HTTP/1.0 to the server's control port (see the script's
// control_server.py for every path). The destructor stops the server (kill + waitpid) and
// removes its temp folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "ServerProcess.h"
#include <vector>

class StandinProvider {
 public:
  // extraArguments go to the script, e.g. {"--auto-approve", "0.5"} or {"--new-version", "9.0.0"}.
  explicit StandinProvider(const std::vector<std::string>& extraArguments = {});
  ~StandinProvider();
  StandinProvider(const StandinProvider&) = delete;
  StandinProvider& operator=(const StandinProvider&) = delete;

  bool IsRunning() const { return process_.Pid() > 0 && port_ != 0; }
  // Why the start failed, with the server's own error output.
  const std::string& ErrorText() const { return error_; }
  pid_t Pid() const { return process_.Pid(); }

  uint16_t Port() const { return port_; }
  uint16_t ControlPort() const { return controlPort_; }
  const std::string& CAFile() const { return caFile_; }
  const std::string& Folder() const { return process_.Folder(); }
  std::string ServiceDomain() const { return "localhost:" + std::to_string(port_); }
  // The stand-in's web-info report service, for EXC_ReportAddress: reports stay on loopback.
  std::string ReportAddress() const { return "https://webinfo.localhost:" + std::to_string(port_) + "/request.php"; }
  // The preference file's lines that point a home at the stand-in: provider, CA and reports.
  std::string HomeSettings() const {
    return "[Conex]\nCNX_ServiceDomain=" + ServiceDomain() + "\nCNX_CAFile=" + caFile_ +
           "\n[Except]\nEXC_ReportAddress=" + ReportAddress() + "\n";
  }
  std::string Url(const std::string& path, const std::string& host = "psccorvane.localhost") const;

  // One control request; true for status 200. The reply body goes to *reply, the status to *status.
  bool Control(const std::string& method, const std::string& path, const std::string& jsonBody,
               std::string* reply, int* status = nullptr) const;

  // The phone answers code (empty: the newest pending code), waiting up to waitSeconds for one.
  // action: "approve", "reject", "expire" or "disable". False when no pending code turned up.
  bool Answer(const std::string& action, const std::string& code = "", double waitSeconds = 10) const;
  bool Approve(const std::string& code = "", double waitSeconds = 10) const {
    return Answer("approve", code, waitSeconds);
  }
  bool Reject(const std::string& code = "", double waitSeconds = 10) const { return Answer("reject", code, waitSeconds); }
  bool Expire(const std::string& code = "", double waitSeconds = 10) const { return Answer("expire", code, waitSeconds); }

  // Queues a fault (a JSON object, see faults.py) for one endpoint: "authorize", "devicecode",
  // "token", "certificates", "devices", "version_check", "version_download" or "signature".
  bool PushFault(const std::string& endpoint, const std::string& faultJson) const;
  // The request log as a JSON array text (empty on failure), all endpoints or one.
  std::string RequestLog(const std::string& endpoint = "") const;
  bool ClearRequestLog() const;

  // A user's certificate or public key (PEM) and serial number text; empty when unknown.
  std::string UserCertificatePem(const std::string& name) const;
  std::string UserPublicKeyPem(const std::string& name) const;
  std::string UserSerial(const std::string& name) const;

  // Offers a newer version with a file of size pattern bytes; an empty version withdraws it.
  // The version answer's "signature" is made with the test release key (ReleasePublicKeyFile).
  bool SetNewVersion(const std::string& version, uint64_t size = 64 * 1024) const;
  // The release fault until changed, e.g. {"fault":"cut","after":300000}; {"fault":null} ends it
  // (faults: tampered, truncated, other_key, other_version, no_signature, cut, slow; see releases.py).
  bool SetReleaseFault(const std::string& faultJson) const;
  // The download requests seen, as a JSON array of {skip, dna, status, fault, length, sent, complete}.
  std::string VersionDownloads() const;
  // The public key (PEM) that verifies the stand-in's release signature.
  static std::string ReleasePublicKeyFile();

  // Association: the phone scans qrText (the identity JSON read from the QR symbol); *record gets
  // the association made (JSON). False for a text that is not such an identity.
  bool ScanQr(const std::string& qrText, std::string* record = nullptr) const;
  // Whether computers that no phone associated are refused (also --require-association).
  bool RequireAssociation(bool required) const;
  // {endpoint: [the distinct "dna" values its requests named]} as a JSON text.
  std::string ReceivedIdentities() const;
  // The device list's rows, a JSON array; texts go out as given (see device_list.py).
  bool SetDevices(const std::string& rowsJson) const;
  // Settings as a JSON object, e.g. {"polling_interval":0,"token_ttl":2}.
  bool Configure(const std::string& settingsJson) const;
  bool ExpireTokens() const;
  // Tokens as the approval or the desktop authorisation would give them (empty on failure);
  // ttlSeconds < 0 keeps the stand-in's token lifetime.
  std::string IssueAccessToken(const std::string& user, int ttlSeconds = -1) const;
  std::string IssueAuthorizationToken(const std::string& dna) const;
  bool Reset() const;

  // A JSON string literal of text (quotes, backslashes and control characters escaped).
  static std::string JsonString(const std::string& text);

 private:
  void Start(const std::vector<std::string>& extraArguments);
  void Stop();
  std::string ServerLog() const;
  std::string Get(const std::string& path) const;

  ServerProcess process_;
  uint16_t port_ = 0;
  uint16_t controlPort_ = 0;
  std::string caFile_;
  std::string error_;
};
