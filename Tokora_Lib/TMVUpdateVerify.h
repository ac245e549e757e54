// The check a downloaded update must pass before it is handed to the system: its exact announced
// size, the MD5 the version answer gave, and a detached RSA signature (PKCS#1 v1.5 over SHA-256)
// made with the release key whose public half is built into this program. No setting of the
// user's can change that key; a build without one installs no update.
#pragma once

#include <cstdint>

class TZeltaMemory;

enum TMVUpdateCheck : uint32_t {
  UVC_Ok = 0,
  UVC_NoKey,              // no release key built in
  UVC_BadKey,             // the key given cannot be read as a PEM public key
  UVC_ReadFailed,         // the file cannot be read
  UVC_WrongSize,          // the file is not exactly the announced size
  UVC_BadHash,            // the expected MD5 is not 16 bytes
  UVC_HashDiffers,        // the file's MD5 is another
  UVC_NoSignature,        // the version answer carries no signature
  UVC_BadSignatureText,   // the signature is not Base64
  UVC_SignatureInvalid,   // the signature does not verify with the key
};

// Checks the file at path. publicKeyPem: the PEM text of the RSA public key, or null for the key
// built into this program. Reads the file once, in pieces.
TMVUpdateCheck TMVUpdateVerify_File(const char* path, uint64_t announcedSize, const TZeltaMemory* expectedMD5,
                                    const char* signatureBase64, const char* publicKeyPem = nullptr);
// Strict Base64 (no white space, padding only at the end) into out; false for anything else.
bool TMVUpdateVerify_DecodeBase64(const char* text, TZeltaMemory* out);
// The window's detail text for a result (ISO-8859-1); "" for UVC_Ok.
const char* TMVUpdateVerify_Text(TMVUpdateCheck result);
// The release key built in ("" when the build has none) and whether there is one.
const char* TMVUpdateVerify_BuiltInKey();
bool TMVUpdateVerify_HasKey();
// The extension of the package files this build installs (".deb" by default), with its dot.
const char* TMVUpdateVerify_PackageExtension();
