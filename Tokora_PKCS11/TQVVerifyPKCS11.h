// Verification with a token's public key, done here: the public key is the certificate's, so a
// CKM_RSA_PKCS signature is checked locally (no provider, no approval), as a software token
// checks one. The mechanism's CKF_VERIFY, the public key's CKA_VERIFY and C_VerifyInit agree.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

class TQVObjectPKCS11;
class TZeltaMemory;

// The key of a verification: a public-key object of the token whose CKA_VERIFY is set.
CK_RV TQVVerify_CheckKey(const TQVObjectPKCS11* key);

// data against a CKM_RSA_PKCS signature under the public key: CKR_OK, CKR_SIGNATURE_INVALID,
// CKR_SIGNATURE_LEN_RANGE (not the modulus's length), CKR_DATA_LEN_RANGE (longer than k - 11).
CK_RV TQVVerify_RSAPKCS(const TQVObjectPKCS11* key, const TZeltaMemory& data, const uint8_t* signature,
                        uint32_t signatureLen);
