// The token-configuration roles of the token framework: the configurations of the registered
// token drivers (one per registered extension, TZeltaPluginKit), the token configuration of each
// instance id and the keychain items it offers (a certificate, and a key made from a
// certificate). A token configuration is a file "<work folder>/TokenConfig/<SHA-1 hex of the
// instance id>.tokenconfig", replaced whole on every change; the token extension reads it back
// with TZeltaTokenConfiguration::Load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TZeltaSecCertificate;

enum : uint8_t {
  ZTOKEN_ITEM_CERTIFICATE = 1,  // TKTokenKeychainCertificate
  ZTOKEN_ITEM_KEY = 2,          // TKTokenKeychainKey
};

// Results of reading a token configuration.
enum TZeltaTokenConfigStatus {
  ZTOKENCFG_OK = 0,
  ZTOKENCFG_NOT_FOUND = 1,
  ZTOKENCFG_DAMAGED = 2,
  ZTOKENCFG_INVALID = 3,  // no instance id or no work folder
};

struct TZeltaTokenKeychainItem {
  uint8_t Kind = 0;
  std::string ObjectID;
  std::string CertificateDER;
  // Key items only.
  bool CanSign = false;
  bool CanDecrypt = false;
  bool SuitableForLogin = false;

  // The certificate item of the reference (initWithCertificate:objectID:); false for a null
  // reference or an empty object id.
  static bool Certificate(const TZeltaSecCertificate* certificate, const char* objectID, TZeltaTokenKeychainItem* out);
  // The key item made from the certificate's reference, every capability off.
  static bool Key(const TZeltaSecCertificate* certificate, const char* objectID, TZeltaTokenKeychainItem* out);
};

class TZeltaTokenConfiguration {
 public:
  // Replaces the items offered by the token, in one write of the configuration file.
  bool SetKeychainItems(const std::vector<TZeltaTokenKeychainItem>& items);
  // One line for logs: instance, class and every item's kind and object id.
  std::string Describe() const;

  // The stored configuration of the instance id.
  static TZeltaTokenConfigStatus Load(const char* instanceID, TZeltaTokenConfiguration* out);
  // The instance ids of every stored configuration (damaged files are reported and left out).
  static bool InstanceIDs(std::vector<std::string>* out);
  // "<work folder>/TokenConfig"; empty without a work folder.
  static std::string Folder();

  std::string InstanceID;
  std::string ClassID;
  std::vector<TZeltaTokenKeychainItem> KeychainItems;
};

class TZeltaTokenDriverConfiguration {
 public:
  // The configurations of the registered token drivers, in registration-name order.
  static bool DriverConfigurations(std::vector<TZeltaTokenDriverConfiguration>* out);

  // The token configuration of the instance id for this driver: an existing one keeps its items
  // (until they are set), a new one is stored without items. False when it cannot be stored.
  bool AddTokenConfiguration(const char* instanceID, TZeltaTokenConfiguration* out);
  // Removes the instance's configuration; true also when there was none.
  bool RemoveTokenConfiguration(const char* instanceID);

  std::string ClassID;  // the extension's identifier
};
