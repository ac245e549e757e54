// TZeltaKeyChain: root and CA certificates in the user's keychain, and the token items that the
// token container program publishes for a token instance (TZeltaKeyChainPlatform.h and
// TZeltaTokenConfigPlatform.h hold the platform side).
#pragma once

class TZeltaCertificate;
class TLisTZeltaCertificate;

// Logs a failed keychain call at the error level: the text, the status and its message.
void DebugOSStatus(int osResult, const char* text);

class TZeltaKeyChain {
 public:
  // Deletes the keychain certificate holding this certificate's DER under its SubjectName label;
  // other certificates with the same label stay. A missing item is no error.
  static bool DeleteCertificate(TZeltaCertificate* certDelete);
  // Replaces the keychain certificate with this one (ProviderNamePIV is only logged).
  static bool InstallCert(TZeltaCertificate* certInstall, const char* ProviderNamePIV);
  // Publishes, for the token instance, a certificate item "KEY:<serial>" and a signing key item
  // "<serial>" per certificate of the list, in list order, replacing what it offered before.
  static bool CreateToken(TLisTZeltaCertificate* listCert, const char* NameOfToken);
  // Removes the token configuration of the instance.
  static bool RemoveToken(const char* NameOfToken);
  // What the token container program does on "ParamAction=UPDATE": the certificates of the
  // store "MY" of the provider become the token's items (CreateToken); an empty store leaves the
  // token with none (RemoveToken).
  static bool UpdateTokenFromStore(const char* ProviderNameCSP, const char* NameOfToken);
};
