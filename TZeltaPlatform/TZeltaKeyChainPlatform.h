// The user's keychain as a file-backed item store in "<work folder>/Keychain": one file per item,
// "<SHA-1 hex of its DER>.der", and an "index" of class, label and token id per item. Items are
// added, found and deleted by a query as the Security calls do, with the same status numbers.
// A query that names a token id goes to the token service (TZeltaPluginKit) instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Status numbers of the Security calls.
enum : int32_t {
  ZSEC_SUCCESS = 0,
  ZSEC_UNIMPLEMENTED = -4,
  ZSEC_IO = -36,
  ZSEC_PARAM = -50,
  ZSEC_ALLOCATE = -108,
  ZSEC_DUPLICATE_ITEM = -25299,
  ZSEC_ITEM_NOT_FOUND = -25300,
  ZSEC_INVALID_ITEM_REF = -25304,
  ZSEC_DECODE = -26275,
};

// Item classes (kSecClass).
enum : uint32_t {
  ZSEC_CLASS_NONE = 0,
  ZSEC_CLASS_CERTIFICATE = 1,
};

// A certificate reference (SecCertificateRef): the DER of a well-formed certificate.
struct TZeltaSecCertificate {
  std::string DER;
};

// A query (the dictionary of the Security calls); null pointers are attributes not given.
struct TZeltaKeyChainQuery {
  uint32_t ItemClass;                    // kSecClass
  const char* Label;                     // kSecAttrLabel
  const char* TokenID;                   // kSecAttrTokenID
  const TZeltaSecCertificate* ValueRef;  // kSecValueRef
  bool ReturnRef;                        // kSecReturnRef
};

// One stored item as found.
struct TZeltaKeyChainItem {
  uint32_t ItemClass;
  std::string Label;
  std::string TokenID;
  std::string PrintSHA1;  // upper-case hex, the item file's name
  std::string DER;
};

class TZeltaKeyChainPlatform {
 public:
  // A reference of the DER bytes, or null when they are no certificate (release with Release).
  static TZeltaSecCertificate* CertificateCreateFromData(const void* der, uint64_t length);
  static void Release(TZeltaSecCertificate* certificate);

  // Adds the certificate of ValueRef (class certificate) with the label (empty when not given):
  // 0, -25299 when the same DER is stored already, -50 without class or reference, -4 for other
  // classes, -26275 for a damaged index, -36 when the store cannot be written. With a token id the
  // token service answers instead (TZeltaPluginKit::TokenServiceStatus); its items are not added
  // here and no reference comes back. A reference asked for (ReturnRef) is the caller's to release.
  static int32_t ItemAdd(const TZeltaKeyChainQuery* query, TZeltaSecCertificate** result);
  // Deletes every item matching all given attributes (label, and the DER of ValueRef): 0, -25300
  // when nothing matches, -4 for token items, other statuses as ItemAdd.
  static int32_t ItemDelete(const TZeltaKeyChainQuery* query);
  // Every item matching all given attributes, in index order: 0, -25300, -26275 when the index or
  // an item file is damaged.
  static int32_t ItemCopyMatching(const TZeltaKeyChainQuery* query, std::vector<TZeltaKeyChainItem>* items);

  // The message text of a status (SecCopyErrorMessageString); never null.
  static const char* CopyErrorMessageString(int32_t status);

  // "<work folder>/Keychain"; empty without a work folder.
  static std::string Folder();
};
