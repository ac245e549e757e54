// CKM_RSA_PKCS verification with the certificate's public key.
#include "TQVVerifyPKCS11.h"

#include <cstring>
#include <vector>

#include "TMVProviderKey.h"
#include "TQVObjectPKCS11.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaMemory.h"

namespace {

// The certificate behind a public-key object: its partner's remote key names it.
TZeltaCertificate* CertificateOf(const TQVObjectPKCS11* key) {
  // A null key, a key without a public partner, or a partner without a provider key each yield
  // null rather than a fault, so callers treat every broken link in the chain as "no certificate".
  const TQVObjectPKCS11* partner = key ? key->QVObjectPKCS11Public : nullptr;
  const TMVProviderKey* remote = partner ? partner->ProviderKey : nullptr;
  return remote ? remote->CertificateKey : nullptr;
}

}  // namespace

// key must be non-null, since its class is read before anything else. The checks run in order: a
// class that is not a key gives CKR_KEY_HANDLE_INVALID; a private or secret key, or a public key
// with CKA_VERIFY clear, gives CKR_KEY_FUNCTION_NOT_PERMITTED; a public key whose chain reaches no
// certificate gives CKR_KEY_HANDLE_INVALID.
CK_RV TQVVerify_CheckKey(const TQVObjectPKCS11* key) {
  const CK_OBJECT_CLASS objectClass = key->Attrib.ObjectClass;
  if (objectClass != CKO_PRIVATE_KEY && objectClass != CKO_PUBLIC_KEY && objectClass != CKO_SECRET_KEY) {
    ZLOG(ZLVL_ERROR, "hKey não é uma chave, ObjectClass=[%lu]\n", objectClass);
    return CKR_KEY_HANDLE_INVALID;
  }
  if (objectClass != CKO_PUBLIC_KEY || !key->Attrib.Verify) {
    ZLOG(ZLVL_ERROR, "Chave não permite verificação, ObjectClass=[%lu] CKA_VERIFY=[%d]\n", objectClass,
         key->Attrib.Verify);
    return CKR_KEY_FUNCTION_NOT_PERMITTED;
  }
  if (CertificateOf(key) == nullptr) {
    ZLOG(ZLVL_ERROR, "Chave publica sem certificado\n");
    return CKR_KEY_HANDLE_INVALID;
  }
  return CKR_OK;
}

CK_RV TQVVerify_RSAPKCS(const TQVObjectPKCS11* key, const TZeltaMemory& data, const uint8_t* signature,
                        uint32_t signatureLen) {
  TZeltaCertificate* certificate = CertificateOf(key);
  if (certificate == nullptr) return CKR_KEY_HANDLE_INVALID;
  const uint64_t k = certificate->KeyLenght;
  // k is the modulus length in bytes, and the signature must be exactly that long. Refusing k
  // below 11 also keeps k - 11 from wrapping in the unsigned data check. Example: a 2048-bit key
  // has k = 256, so signatureLen must be 256 and data at most 245 bytes.
  if (k < 11 || signatureLen != k) {
    ZLOG(ZLVL_ERROR, "Tamanho da assinatura invalido, LenSignature=[%u] KeyLenght=[%llu]\n", signatureLen,
         static_cast<unsigned long long>(k));
    return CKR_SIGNATURE_LEN_RANGE;
  }
  if (data.Count() > k - 11) {
    ZLOG(ZLVL_ERROR, "Tamanho dos dados invalido, LenData=[%llu] KeyLenght=[%llu]\n",
         static_cast<unsigned long long>(data.Count()), static_cast<unsigned long long>(k));
    return CKR_DATA_LEN_RANGE;
  }
  std::vector<char> block(static_cast<size_t>(k));
  // A signature not below the modulus is no signature of this key.
  if (!certificate->PublicKeyEncryptDecrypt(0, reinterpret_cast<const char*>(signature), block.data(),
                                            static_cast<unsigned int>(k)))
    return CKR_SIGNATURE_INVALID;
  // EMSA-PKCS1-v1_5: 00 01, at least eight FF, 00, then the data.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.data());
  // data sits at the very end of the block, with the 00 separator just before it. With k = 256 and
  // 20 data bytes, separator = 235: bytes 2..234 (233 bytes) must all be FF, and the data occupies
  // 236..255. Since data is at most k - 11, separator is at least 10, so at least eight FF bytes
  // are always demanded.
  const uint64_t separator = k - data.Count() - 1;
  bool valid = bytes[0] == 0x00 && bytes[1] == 0x01 && bytes[separator] == 0x00;
  for (uint64_t i = 2; valid && i < separator; ++i) valid = bytes[i] == 0xFF;
  // With empty data, memcmp is skipped, and the block must end with the 00 separator at index k -
  // 1.
  valid = valid && (data.Count() == 0 || memcmp(bytes + separator + 1, data.FileData, data.Count()) == 0);
  if (!valid) ZLOG(ZLVL_ERROR, "Assinatura nao confere com os dados, LenData=[%llu]\n",
                   static_cast<unsigned long long>(data.Count()));
  // Every padding or content mismatch returns the same CKR_SIGNATURE_INVALID, so a caller cannot
  // tell which byte differed.
  return valid ? CKR_OK : CKR_SIGNATURE_INVALID;
}
