// The check a downloaded update must pass before it is handed to the system, made on one open
// descriptor: a regular file of this user with one link, exactly the announced size, the MD5 the
// version answer gave, and the release signature made with the release key whose public half is
// built into this program. No setting of the user's can change that key; a build without one
// installs no update.
//
// The release signature binds the version to the file: RSA PKCS#1 v1.5 with SHA-256 over the bytes
//   "Tokora-release" 0x00 <version text, as "version" of the version answer> 0x00 <file>
// so a signed file of an older release offered under a newer version number fails the check.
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
  UVC_NotOwnFile,         // not a regular file of this user with exactly one link
  UVC_CopyFailed,         // the copy to hand over could not be written
  UVC_NoVersion,          // no version text to bind the signature to
};

// The text the release signature covers before the file's bytes.
extern const char TMVUpdateVerify_SignatureContext[];  // "Tokora-release"

// Checks the file open for reading at fd (read once from its start, in pieces, whatever the
// descriptor's offset). Every piece read is also written to copyFd when it is not -1, so the copy
// holds exactly the bytes that were checked; on any result but UVC_Ok its content means nothing.
// publicKeyPem: the PEM text of the RSA public key, or null for the key built into this program.
TMVUpdateCheck TMVUpdateVerify_Descriptor(int fd, uint64_t announcedSize, const TZeltaMemory* expectedMD5,
                                          const char* version, const char* signatureBase64, int copyFd,
                                          const char* publicKeyPem = nullptr);
// Strict Base64 (RFC 4648's alphabet only; a length that is a non-zero multiple of 4; '=' only as
// the last one or two characters) into out; false, and out empty, for anything else.
bool TMVUpdateVerify_DecodeBase64(const char* text, TZeltaMemory* out);
// The window's detail text for a result (ISO-8859-1); "" for UVC_Ok.
const char* TMVUpdateVerify_Text(TMVUpdateCheck result);
// The release key built in ("" when the build has none) and whether there is one.
const char* TMVUpdateVerify_BuiltInKey();
bool TMVUpdateVerify_HasKey();
// The extension of the package files this build installs (".deb" by default), with its dot.
const char* TMVUpdateVerify_PackageExtension();
// The largest announced "size" this build downloads (TOKORA_UPDATE_MAX_SIZE), in bytes.
uint64_t TMVUpdateVerify_MaxSize();
