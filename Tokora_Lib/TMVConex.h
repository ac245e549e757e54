// TMVConex: the client of the provider's HTTPS/JSON services. One per process, a member of the
// client root (its owner, which receives the progress reports). It holds three token slots (the
// desktop authorisation token, the device code of a push approval and the access token of the
// signature service), the outcome of the last request, the cancel flag of the approval polling
// and the HTTP object of every request. Every request blocks on the caller's thread.
//
//   TMVConex.cpp             slots, envelope check, URLs, state reports
//   TMVConex_Data.cpp        certificate list and association report, device list, versions
//   TMVConex_Sign.cpp        the signature request
//   TMVConex_Auth.cpp        desktop authorisation, device code, approval polling
//   TMVConex_TokenStore.cpp  the token store: one file per certificate with "Timer" and "Token"
#pragma once

#include <atomic>
#include <cstdint>

#include "TMVCancelFlag.h"
#include "TMVJobState.h"
#include "TZeltaCertificate.h"
#include "TZeltaConexHTTP.h"
#include "TZeltaJSON.h"
#include "TZeltaMemory.h"
#include "TZeltaRegedit.h"
#include "TZeltaTimeOut.h"
#include "TZeltaTypes.h"

class ROvuraVovozav;
class TMVIdentify;
class TMVProviderKey;
class TLisTZeltaCertificate;

// What the user is told when the provider gave no answer (ISO-8859-1).
extern const char TMVConex_TextNoConnection[];
class TListDispositivos;
class TListSignHash;
class TDataEncryptDecrypt;
struct TMVConexService;

// One token slot.
class TMVConexToken {
 public:
  TMVConexToken();
  ~TMVConexToken();
  TMVConexToken(const TMVConexToken&) = delete;
  TMVConexToken& operator=(const TMVConexToken&) = delete;

  // Empty: no token, texts emptied, interval and lifetime 0.
  void Clear();

  TZeltaMemory TokenValue;
  TZeltaMemory ExpiresIn;
  TZeltaMemory ErrorText;      // "error" of a failed device-code request
  uint64_t PollingInterval;    // seconds between two approval polls
  int32_t ExpiresInSeconds;    // lifetime of the access token
  uint8_t HasToken;
  TZeltaJSON msgReturn;        // the slot's last answer
  TZeltaJSON dataContent;      // its parsed "content"
  TZeltaCertificate* Certificate;  // not owned
  TZeltaTimeOut TimerToken;
};

class TMVConex {
 public:
  TMVConex();
  ~TMVConex();
  TMVConex(const TMVConex&) = delete;
  TMVConex& operator=(const TMVConex&) = delete;

  // Clears the last failure (Request_MsgErro back to the generic text), the cancel flag and the
  // device-code error. Every request but the approval polling calls it first.
  bool Request_Clear();
  // Passes a progress report to the owner; always true.
  bool UpdateState(TMVJobState state, uint32_t param1, uint32_t param2);
  // True when at least one slot is asked for and every slot asked for holds a token.
  bool Request_CheckTokenCode(bool checkAuthentic, bool checkSocket, bool checkSign);
  // "<base>?dna=<identity>" or "<base>?operatingSystem=1&version=<installed version>", the values
  // escaped for a URL. The identity is the given one, else the owner's. The text lives in one
  // process-wide buffer that the next call overwrites (null on failure).
  const char* Request_FormatURL(const char* base, bool versionForm, TMVIdentify* identity = nullptr);
  // The answer envelope: "status" 200 succeeds (and parses "content" into dataContent when given);
  // any other status leaves its message in Request_MsgErro.
  bool Request_CheckReturn(TZeltaJSON* msgReturn, TZeltaJSON* dataContent);

  // ---- authorisation ----
  bool Request_TokenAuthentication(TMVIdentify* identity);
  bool Request_TokenSocket(TMVProviderKey* key, TMVIdentify* identity, TZeltaCertificate* certificate);
  // Polls the approval until a status arrives, the cancel flag is set or the provider is lost;
  // the outcome goes to *result (0 approved, 16 refused, 20 the code expired, 21 the provider
  // could not be reached, 4 otherwise). True when the last poll reached the provider and passed
  // the envelope check.
  bool Request_TokenSign(TMVProviderKey* key, TMVIdentify* identity, TQVError* result);

  // ---- token store ----
  // The certificate's store file, loaded; the caller destroys it. Null without a certificate.
  TZeltaRegedit* OpenRegisterSessionToken(TZeltaCertificate* certificate);
  // Writes TokenSign's token with its expiry (now + ExpiresInSeconds) for TokenSocket's certificate.
  bool SaveSessionToken();
  // Loads the certificate's unexpired stored token into TokenSign (and marks the three slots
  // present, as the signature request needs them); false when none was loaded.
  bool LoadSessionToken(TZeltaCertificate* certificate);
  // Removes the certificate's stored token when it is the refused one (a token another process
  // stored meanwhile stays). True when the store no longer holds the refused token.
  bool DropSessionToken(TZeltaCertificate* certificate, const TZeltaMemory& refused);

  // ---- data ----
  bool Request_ListCert(TLisTZeltaCertificate* list, TMVIdentify* identity);
  bool Report_InfoAssociarCert(TZeltaJSON* dataContent, TMVIdentify* identity);
  bool Request_VersionCheck(uint8_t* newVersion, TZeltaJSON* infoGetNewVersion);
  // The answer body goes to the write filter the caller placed on ConexHTTP.
  bool Request_VersionDownload(TMVIdentify* identity, TZeltaJSON* infoGetNewVersion, uint64_t skip);
  bool Request_ListDisp(TListDispositivos* list);

  // ---- signature ----
  // A refusal of the access token (401, in the envelope or as the HTTP status) removes the
  // certificate's stored token and sets IsTokenSignRefused.
  bool Request_EncryptDecrypt(TListSignHash* list, bool IsEncrypt, const char* HashAlias);
  bool Request_EncryptDecrypt(TDataEncryptDecrypt* item, bool IsEncrypt, const char* HashAlias);

  TMVConexToken TokenAuthentic;
  TMVConexToken TokenSocket;
  TMVConexToken TokenSign;
  ROvuraVovozav* Owner;  // not owned; receives UpdateState
  uint64_t Request_CodErro;
  TZeltaMemory Request_MsgErro;  // ISO-8859-1, shown to users
  // Request_MsgErro holds the provider's own "message" of the last refused answer, not a text of
  // ours standing in for a missing or unreadable one.
  uint8_t Request_MsgFromProvider;
  // The last signature request was refused for its access token, which is no longer stored: a new
  // approval can make the signature.
  uint8_t IsTokenSignRefused;
  // Set by the push-approval window's thread, read by the polling worker; setting it wakes the
  // polling's waits and stops its provider request at the transfer's next abort check.
  TMVCancelFlag IsUserCloseWindow;
  TZeltaConexHTTP ConexHTTP;

 private:
  // Request_Clear without touching the cancel flag: the approval polling keeps a close that came
  // before it started.
  void ClearFailure();
  // The service's CA file from the configuration, or null for the system's bundle.
  const char* CAFile();
  // "Auth: <authorisation token>" into header.
  bool AuthHeader(TZeltaMemory* header);
  // The first steps of every authenticated request: the authorisation token present, the
  // service's URL and the "Auth" header. operation names the request in the log.
  bool Request_Authenticated(const char* operation, const TMVConexService& service, TZeltaMemory* url,
                             TZeltaMemory* header);
  // An authenticated GET of the service; its answer into msgReturn, kept up to maxReplyBytes.
  bool Request_AuthenticatedGet(const char* operation, const TMVConexService& service, uint64_t maxReplyBytes,
                                TZeltaJSON* msgReturn);
  // The data requests between their entry and exit log lines (TMVConex_Data.cpp).
  bool LoadCertList(TLisTZeltaCertificate* list, TMVIdentify* who);
  bool CheckVersion(uint8_t* newVersion, TZeltaJSON* infoGetNewVersion);
  bool DownloadVersion(TMVIdentify* identity, TZeltaJSON* infoGetNewVersion, uint64_t skip);
  bool LoadDeviceList(TListDispositivos* list);
  // After a 401 of the signature service: the certificate's stored token removed, TokenSign
  // emptied, IsTokenSignRefused set.
  void RefuseTokenSign(TZeltaCertificate* certificate);
  // The longest lifetime an access token is stored with: the setting "CNX_TokenMaxLifetime" in
  // seconds, its default when it is not a usable number.
  int32_t TokenMaxLifetime();
};
