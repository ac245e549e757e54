// Key algorithms of the token framework as values (SecKeyAlgorithm): an algorithm is a text, the
// name of its Security constant, compared by content. The named constants below are the ones the
// token extension answers for; any other text is an algorithm too (and is unknown to it).
// TZeltaTKTokenKeyAlgorithm is the algorithm object a session is asked with (TKTokenKeyAlgorithm).
#pragma once

#include <cstdint>

// An algorithm is only a pointer to text, and every comparison in this code is by content
// (strcmp). Two different pointers with the same characters therefore name the same algorithm, and
// text that matches none of the named constants is still a valid value. It is simply unknown to
// TZeltaSecKeyAlgorithms::Find, which returns null for it.
typedef const char* TZeltaSecKeyAlgorithm;

// X(name): kSecKeyAlgorithm<name>.
#define ZSEC_KEY_ALGORITHMS_RSA_SIGNATURE(X)                                                             \
  X(RSASignatureRaw)                                                                                     \
  X(RSAEncryptionRaw)                                                                                    \
  X(RSASignatureDigestPKCS1v15Raw)                                                                       \
  X(RSASignatureDigestPKCS1v15SHA1)                                                                      \
  X(RSASignatureDigestPKCS1v15SHA224)                                                                    \
  X(RSASignatureDigestPKCS1v15SHA256)                                                                    \
  X(RSASignatureDigestPKCS1v15SHA384)                                                                    \
  X(RSASignatureDigestPKCS1v15SHA512)                                                                    \
  X(RSASignatureMessagePKCS1v15SHA1)                                                                     \
  X(RSASignatureMessagePKCS1v15SHA224)                                                                   \
  X(RSASignatureMessagePKCS1v15SHA256)                                                                   \
  X(RSASignatureMessagePKCS1v15SHA384)                                                                   \
  X(RSASignatureMessagePKCS1v15SHA512)                                                                   \
  X(RSASignatureDigestPSSSHA1)                                                                           \
  X(RSASignatureDigestPSSSHA224)                                                                         \
  X(RSASignatureDigestPSSSHA256)                                                                         \
  X(RSASignatureDigestPSSSHA384)                                                                         \
  X(RSASignatureDigestPSSSHA512)                                                                         \
  X(RSASignatureMessagePSSSHA1)                                                                          \
  X(RSASignatureMessagePSSSHA224)                                                                        \
  X(RSASignatureMessagePSSSHA256)                                                                        \
  X(RSASignatureMessagePSSSHA384)                                                                        \
  X(RSASignatureMessagePSSSHA512)

// The second list of the X-macro. A list's name decides only where its entries sit in the table.
// The first list's 23 entries come first, then these 53, so Count returns 76 and Get(23) is
// kSecKeyAlgorithmECIESEncryptionStandardX963SHA1AESGCM. Adding an entry to either list adds both
// a constant and a table slot. Inserting one in the middle shifts every later Get index, so code
// that stores indices must not rely on them across such a change.
#define ZSEC_KEY_ALGORITHMS_OTHER(X)                                                                     \
  X(ECIESEncryptionStandardX963SHA1AESGCM)                                                               \
  X(ECIESEncryptionStandardX963SHA224AESGCM)                                                             \
  X(ECIESEncryptionStandardX963SHA256AESGCM)                                                             \
  X(ECIESEncryptionStandardX963SHA384AESGCM)                                                             \
  X(ECIESEncryptionStandardX963SHA512AESGCM)                                                             \
  X(ECIESEncryptionStandardVariableIVX963SHA224AESGCM)                                                   \
  X(ECIESEncryptionStandardVariableIVX963SHA256AESGCM)                                                   \
  X(ECIESEncryptionStandardVariableIVX963SHA384AESGCM)                                                   \
  X(ECIESEncryptionStandardVariableIVX963SHA512AESGCM)                                                   \
  X(ECIESEncryptionCofactorVariableIVX963SHA224AESGCM)                                                   \
  X(ECIESEncryptionCofactorVariableIVX963SHA256AESGCM)                                                   \
  X(ECIESEncryptionCofactorVariableIVX963SHA384AESGCM)                                                   \
  X(ECIESEncryptionCofactorVariableIVX963SHA512AESGCM)                                                   \
  X(ECIESEncryptionCofactorX963SHA1AESGCM)                                                               \
  X(ECIESEncryptionCofactorX963SHA224AESGCM)                                                             \
  X(ECIESEncryptionCofactorX963SHA256AESGCM)                                                             \
  X(ECIESEncryptionCofactorX963SHA384AESGCM)                                                             \
  X(ECIESEncryptionCofactorX963SHA512AESGCM)                                                             \
  X(ECDSASignatureRFC4754)                                                                               \
  X(ECDSASignatureDigestX962)                                                                            \
  X(ECDSASignatureDigestX962SHA1)                                                                        \
  X(ECDSASignatureDigestX962SHA224)                                                                      \
  X(ECDSASignatureDigestX962SHA256)                                                                      \
  X(ECDSASignatureDigestX962SHA384)                                                                      \
  X(ECDSASignatureDigestX962SHA512)                                                                      \
  X(ECDSASignatureMessageX962SHA1)                                                                       \
  X(ECDSASignatureMessageX962SHA224)                                                                     \
  X(ECDSASignatureMessageX962SHA256)                                                                     \
  X(ECDSASignatureMessageX962SHA384)                                                                     \
  X(ECDSASignatureMessageX962SHA512)                                                                     \
  X(ECDHKeyExchangeCofactor)                                                                             \
  X(ECDHKeyExchangeStandard)                                                                             \
  X(ECDHKeyExchangeCofactorX963SHA1)                                                                     \
  X(ECDHKeyExchangeStandardX963SHA1)                                                                     \
  X(ECDHKeyExchangeCofactorX963SHA224)                                                                   \
  X(ECDHKeyExchangeCofactorX963SHA256)                                                                   \
  X(ECDHKeyExchangeCofactorX963SHA384)                                                                   \
  X(ECDHKeyExchangeCofactorX963SHA512)                                                                   \
  X(ECDHKeyExchangeStandardX963SHA224)                                                                   \
  X(ECDHKeyExchangeStandardX963SHA256)                                                                   \
  X(ECDHKeyExchangeStandardX963SHA384)                                                                   \
  X(ECDHKeyExchangeStandardX963SHA512)                                                                   \
  X(RSAEncryptionPKCS1)                                                                                  \
  X(RSAEncryptionOAEPSHA1)                                                                               \
  X(RSAEncryptionOAEPSHA224)                                                                             \
  X(RSAEncryptionOAEPSHA256)                                                                             \
  X(RSAEncryptionOAEPSHA384)                                                                             \
  X(RSAEncryptionOAEPSHA512)                                                                             \
  X(RSAEncryptionOAEPSHA1AESGCM)                                                                         \
  X(RSAEncryptionOAEPSHA224AESGCM)                                                                       \
  X(RSAEncryptionOAEPSHA256AESGCM)                                                                       \
  X(RSAEncryptionOAEPSHA384AESGCM)                                                                       \
  X(RSAEncryptionOAEPSHA512AESGCM)

// The # operator turns the bare name into a string literal, which is joined to the prefix. For
// example, X(RSASignatureRaw) declares kSecKeyAlgorithmRSASignatureRaw with the text
// "kSecKeyAlgorithm" followed by RSASignatureRaw, so each constant's text equals its own
// identifier. Because the variable is inline constexpr, every translation unit shares a single
// array with a single address. That lets a caller passing the constant hit the pointer-equality
// shortcut in IsAlgorithm, while copies of the text still match through strcmp.
#define ZSEC_KEY_ALGORITHM_DECLARE(name) inline constexpr char kSecKeyAlgorithm##name[] = "kSecKeyAlgorithm" #name;
// Expanding both lists here declares every constant before the .cpp builds its table from the same
// lists. Entries cannot be added to the table without a matching declaration.
ZSEC_KEY_ALGORITHMS_RSA_SIGNATURE(ZSEC_KEY_ALGORITHM_DECLARE)
ZSEC_KEY_ALGORITHMS_OTHER(ZSEC_KEY_ALGORITHM_DECLARE)
#undef ZSEC_KEY_ALGORITHM_DECLARE

class TZeltaSecKeyAlgorithms {
 public:
  // Every named constant above, in declaration order.
  static uint32_t Count();
  // Returns the constant at index in table order, or null for any index at or past Count, so
  // Get(Count()) is null. Looping from 0 to Count() - 1 visits each named constant once.
  static TZeltaSecKeyAlgorithm Get(uint32_t index);
  // The named constant whose text is name; null for any other text.
  static TZeltaSecKeyAlgorithm Find(const char* name);
};

// The algorithm a session is asked with. It answers IsAlgorithm for its own algorithm only.
class TZeltaTKTokenKeyAlgorithm {
 public:
  // Only the pointer is stored; the text is not copied, so it must stay valid for as long as this
  // object is used. The host builds these on the stack around a single call for that reason.
  // Passing null gives an object whose IsAlgorithm answers false to everything and whose Algorithm
  // returns null.
  explicit TZeltaTKTokenKeyAlgorithm(TZeltaSecKeyAlgorithm algorithm) : algorithm_(algorithm) {}

  // isAlgorithm: the same text (a null algorithm is no algorithm).
  bool IsAlgorithm(TZeltaSecKeyAlgorithm algorithm) const;
  // The algorithm's text; null when none was given.
  TZeltaSecKeyAlgorithm Algorithm() const { return algorithm_; }

 private:
  // May be null. It is never changed after construction.
  TZeltaSecKeyAlgorithm algorithm_;
};
