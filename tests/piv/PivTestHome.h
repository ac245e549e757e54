// PivTestHome: a home in which Tokora_PIV can sign, as a user's computer after the certificates
// were installed. It starts the stand-in provider, writes the preference file pointing at it,
// runs "Tokora_Desktop --install-certificates" (which publishes the token configuration through
// "Tokora_PIV ParamAction=UPDATE"), and runs Tokora_PIV as a second process with the fake
// Tokora_AUX in place of the approval window.
//
//   PivTestHome* home = PivTestHome::Shared();     // made once per test program
//   home->StoreToken("rsa2048");                   // an access token: no approval asked
//   PivRun run = home->RunPiv({"--sign", ...}, PivAux::Approve("rsa2048"));
//   home->AuxRuns()                                // one line per Tokora_AUX start
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StandinProvider.h"

// How the fake Tokora_AUX answers.
struct PivAux {
  std::string Result;  // "ResultCode" answered; empty: no answer
  std::string User;    // with Result "0": the user's access token lands in the token store
  static PivAux Approve(const std::string& user) { return PivAux{"0", user}; }
  static PivAux Answer(const std::string& code) { return PivAux{code, ""}; }
};

struct PivRun {
  int Status = -1;  // exit status; -1 when it did not end normally
  std::string Out;
  std::string Err;
  // The "sign[n] ..." lines: result and error per request.
  struct Request {
    int Result = -1;
    int Error = 0;
    unsigned long long Length = 0;
  };
  std::vector<Request> Requests() const;
};

class PivTestHome {
 public:
  static PivTestHome* Shared();
  static void DestroyShared();
  ~PivTestHome();

  bool Ready() const { return ready_; }
  const std::string& ErrorText() const { return error_; }
  StandinProvider& Provider() { return *provider_; }

  const std::string& Root() const { return root_; }
  std::string Work() const { return home_ + "/Downloads/.Tokora"; }
  std::string InstanceID() const;
  // The key object id the token offers for the user's certificate (the serial number).
  std::string KeyID(const std::string& user) const;
  std::string CertificatePem(const std::string& user) const;
  // The published token configuration file.
  const std::string& TokenConfigFile() const { return configFile_; }

  // Empties the token store, the fake Tokora_AUX record and the provider's request log.
  bool Reset();
  // An access token of the user in the token store (lifetime in seconds).
  bool StoreToken(const std::string& user, int lifetime = 3600);
  // Runs Tokora_PIV with the arguments; the fake Tokora_AUX answers as aux says.
  PivRun RunPiv(const std::vector<std::string>& arguments, const PivAux& aux = PivAux());
  // The fake Tokora_AUX starts since the last Reset: "<action>[\t<data>]" each.
  std::vector<std::string> AuxRuns() const;
  // Requests the provider received for the endpoint since the last Reset.
  size_t ProviderRequests(const std::string& endpoint) const;
  // A file in the root with these bytes (0600); its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;
  static std::string ReadFile(const std::string& path);

 private:
  PivTestHome();
  bool Setup();
  bool MakeApprovalToken(const std::string& user);
  int Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& input, std::string* out, std::string* err, int timeoutSeconds);
  std::vector<std::string> BaseEnvironment(const std::string& bundles) const;

  std::unique_ptr<StandinProvider> provider_;
  bool ready_ = false;
  std::string error_;
  std::string root_;
  std::string home_;
  std::string configFile_;
  std::string instanceID_;
  std::map<std::string, std::string> keyIDs_;         // user -> key object id
  std::map<std::string, std::string> approvalFiles_;  // user -> token store file an approval leaves
  std::map<std::string, std::string> storeNames_;     // user -> its file name in the token store
};
