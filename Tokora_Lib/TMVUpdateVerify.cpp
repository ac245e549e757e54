// The check of a downloaded update on its descriptor, the strict Base64 of the version answer's
// texts, and what the build fixed (release key, package extension, size limit).
#include "TMVUpdateVerify.h"

#include <errno.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "TMVUpdateFiles.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

// These three are defined outside this file: the built-in key's PEM text, the package extension
// and the size limit, each returned unchanged by the accessors below.
extern const char TMVUpdate_BuiltInKeyPem[];
extern const char TMVUpdate_PackageExtensionText[];
extern const uint64_t TMVUpdate_MaxSizeBytes;

// Put in front of every signed byte stream, so a signature made for some other purpose over the
// same file bytes does not verify here.
const char TMVUpdateVerify_SignatureContext[] = "Tokora-release";

namespace {

// An MD5 digest's length in bytes; an expected hash of any other length is refused as UVC_BadHash
// before the file is read.
const size_t kMD5Length = 16;
// Small enough to stay in the processor's cache while both digests and the copy go over it.
const size_t kReadPiece = 256 * 1024;

// Deleter that lets a unique_ptr free the key with EVP_PKEY_free on every return path.
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
// Deleter that frees a digest context the same way, so neither context leaks when a check fails
// partway.
struct TDigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// RFC 4648's alphabet; -1 for anything else.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes strict Base64 into out (cleared first); false for anything else.
bool DecodeBase64(const char* text, TZeltaMemory* out) {
  out->Clear();
  const size_t length = text ? strlen(text) : 0;
  // Empty text or a length that is not a multiple of four is refused before anything is allocated.
  if (length == 0 || length % 4 != 0) return false;
  size_t padding = 0;
  if (text[length - 1] == '=') padding = text[length - 2] == '=' ? 2 : 1;
  // The output size comes from the padding. For "TWE=", length 4 and padding 1 give 4/4*3-1 = 2
  // bytes: T=19, W=22, E=4 and the padding 0 build group 0x4D6100, and only 0x4D and 0x61 are
  // written.
  const size_t bytes = length / 4 * 3 - padding;
  if (!out->Alloc(bytes)) return false;
  size_t written = 0;
  uint32_t group = 0;
  for (size_t i = 0; i < length; ++i) {
    // '=' counts as a zero letter inside the padding and is refused anywhere else.
    const int value = i >= length - padding ? 0 : Base64Value(static_cast<unsigned char>(text[i]));
    if (value < 0) {
      out->Clear();
      return false;
    }
    group = group << 6 | static_cast<uint32_t>(value);
    if (i % 4 != 3) continue;
    const unsigned char three[3] = {static_cast<unsigned char>(group >> 16), static_cast<unsigned char>(group >> 8),
                                    static_cast<unsigned char>(group)};
    // The bound on written drops the zero bytes that the padding adds to the last group.
    for (size_t k = 0; k < 3 && written < bytes; ++k) out->FileData[written++] = three[k];
    group = 0;
  }
  return true;
}

EVP_PKEY* ReadKey(const char* pem) {
  // A length of -1 makes the memory BIO read pem up to its terminating zero.
  BIO* bio = BIO_new_mem_buf(pem, -1);
  if (bio == nullptr) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // Only RSA public keys are kept; any other key type is freed, and the caller reports UVC_BadKey.
  if (key != nullptr && EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  return key;
}

// A regular file of this user with exactly one name: no link can make it another file's bytes.
bool IsOwnSingleFile(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

// The signature context, a zero byte, the version, a zero byte: what precedes the file.
bool StartSignedBytes(EVP_MD_CTX* verify, const char* version) {
  // The zero after the version marks where it ends, so bytes cannot move between the version and
  // the file and still give the same signed input.
  static const unsigned char zero = 0;
  return EVP_DigestVerifyUpdate(verify, TMVUpdateVerify_SignatureContext, strlen(TMVUpdateVerify_SignatureContext)) ==
             1 &&
         EVP_DigestVerifyUpdate(verify, &zero, 1) == 1 && EVP_DigestVerifyUpdate(verify, version, strlen(version)) == 1 &&
         EVP_DigestVerifyUpdate(verify, &zero, 1) == 1;
}

// Reads the whole file once into both digests (and the copy); its result.
TMVUpdateCheck ReadThrough(int fd, uint64_t announcedSize, EVP_MD_CTX* verify, EVP_MD_CTX* md5, int copyFd,
                           uint64_t* total) {
  // With nothrow, a failed allocation returns UVC_ReadFailed instead of throwing.
  std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kReadPiece]);
  if (!piece) return UVC_ReadFailed;
  for (;;) {
    // pread at offset *total leaves the descriptor's own position alone. A 600000-byte file is
    // read as 262144, 262144 and 75712 bytes, then 0, which ends the loop with total 600000.
    const ssize_t got = pread(fd, piece.get(), kReadPiece, static_cast<off_t>(*total));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return UVC_ReadFailed;
    if (got == 0) return *total == announcedSize ? UVC_Ok : UVC_WrongSize;
    *total += static_cast<uint64_t>(got);
    // The file grew since its size was looked at.
    if (*total > announcedSize) return UVC_WrongSize;
    const size_t length = static_cast<size_t>(got);
    if (EVP_DigestVerifyUpdate(verify, piece.get(), length) != 1 || EVP_DigestUpdate(md5, piece.get(), length) != 1)
      return UVC_ReadFailed;
    // copyFd -1 means no copy is made. Each piece is written only after both digests have taken
    // it, and a failed write is reported apart as UVC_CopyFailed.
    if (copyFd != -1 && !TMVUpdateFiles_WriteAll(copyFd, piece.get(), length)) return UVC_CopyFailed;
  }
}

}  // namespace

bool TMVUpdateVerify_DecodeBase64(const char* text, TZeltaMemory* out) {
  if (out == nullptr) return false;
  return DecodeBase64(text, out);
}

const char* TMVUpdateVerify_BuiltInKey() { return TMVUpdate_BuiltInKeyPem; }

// False when the built-in key text is empty; Descriptor then answers UVC_NoKey unless the caller
// passes its own key.
bool TMVUpdateVerify_HasKey() { return TMVUpdate_BuiltInKeyPem[0] != '\0'; }

const char* TMVUpdateVerify_PackageExtension() { return TMVUpdate_PackageExtensionText; }

uint64_t TMVUpdateVerify_MaxSize() { return TMVUpdate_MaxSizeBytes; }

TMVUpdateCheck TMVUpdateVerify_Descriptor(int fd, uint64_t announcedSize, const TZeltaMemory* expectedMD5,
                                          const char* version, const char* signatureBase64, int copyFd,
                                          const char* publicKeyPem) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s fd=[%d] announcedSize=[%llu]>\n", __func__, fd, static_cast<unsigned long long>(announcedSize));
  // A caller's key, when given, replaces the built-in one.
  const char* pem = publicKeyPem ? publicKeyPem : TMVUpdate_BuiltInKeyPem;
  TMVUpdateCheck result = UVC_Ok;
  TZeltaMemory signature;
  std::unique_ptr<EVP_PKEY, TKeyFree> key;
  std::unique_ptr<EVP_MD_CTX, TDigestFree> verify(EVP_MD_CTX_new()), md5(EVP_MD_CTX_new());
  struct stat status;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  uint64_t total = 0;

  // The checks run in order, and the first one that fails sets result. The file is not read until
  // the inputs, the key and the file's type, owner, link count and size have all passed.
  if (pem[0] == '\0') {
    result = UVC_NoKey;
  } else if (expectedMD5 == nullptr || expectedMD5->Count() != kMD5Length) {
    result = UVC_BadHash;
  } else if (version == nullptr || version[0] == '\0') {
    result = UVC_NoVersion;
  } else if (signatureBase64 == nullptr || signatureBase64[0] == '\0') {
    result = UVC_NoSignature;
  } else if (!DecodeBase64(signatureBase64, &signature)) {
    result = UVC_BadSignatureText;
  } else if (key.reset(ReadKey(pem)), key == nullptr) {
    result = UVC_BadKey;
  } else if (fd < 0 || fstat(fd, &status) != 0) {
    result = UVC_ReadFailed;
  } else if (!IsOwnSingleFile(status)) {
    ZLOG(ZLVL_ERROR, "Arquivo de atualizacao nao e um arquivo comum do usuario, st_mode=[0%o] st_uid=[%u] st_nlink=[%llu]\n",
         static_cast<unsigned>(status.st_mode), static_cast<unsigned>(status.st_uid),
         static_cast<unsigned long long>(status.st_nlink));
    result = UVC_NotOwnFile;
  } else if (static_cast<uint64_t>(status.st_size) != announcedSize) {
    // total takes the size fstat reported, so the refusal log shows the actual length next to the
    // announced one.
    total = static_cast<uint64_t>(status.st_size);
    result = UVC_WrongSize;
  } else if (!verify || !md5 || EVP_DigestVerifyInit(verify.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
             EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1 || !StartSignedBytes(verify.get(), version)) {
    result = UVC_ReadFailed;
  } else {
    result = ReadThrough(fd, announcedSize, verify.get(), md5.get(), copyFd, &total);
  }
  // Digests are finished only after a full read that matched the announced size. MD5 is compared
  // before the signature, so a damaged download reports UVC_HashDiffers.
  if (result == UVC_Ok && (EVP_DigestFinal_ex(md5.get(), digest, &digestLength) != 1 || digestLength != kMD5Length))
    result = UVC_ReadFailed;
  if (result == UVC_Ok && memcmp(digest, expectedMD5->FileData, kMD5Length) != 0) result = UVC_HashDiffers;
  if (result == UVC_Ok && EVP_DigestVerifyFinal(verify.get(), signature.FileData, signature.Count()) != 1)
    result = UVC_SignatureInvalid;
  // total is the number of bytes read so far, the fstat size on a size mismatch, or 0 when the
  // check stopped before reading.
  if (result != UVC_Ok)
    ZLOG(ZLVL_ERROR, "Arquivo de atualizacao recusado, result=[%u] LenFile=[%llu] announcedSize=[%llu]\n",
         static_cast<unsigned>(result), static_cast<unsigned long long>(total),
         static_cast<unsigned long long>(announcedSize));
  ZLOG(ZLVL_TRACE, "</%s result=[%u]>\n", __func__, static_cast<unsigned>(result));
  return result;
}

// Gives the message shown to the user for each result. UVC_Ok gives empty text, and a value
// outside the enumeration gets the general message at the end.
const char* TMVUpdateVerify_Text(TMVUpdateCheck result) {
  switch (result) {
    case UVC_Ok: return "";
    case UVC_NoKey:
      return "Esta instala\xE7\xE3o n\xE3o tem a chave para verificar atualiza\xE7\xF5" "es.\n"
             "Instale a nova vers\xE3o manualmente.";
    case UVC_BadKey: return "Chave de verifica\xE7\xE3o de atualiza\xE7\xF5" "es inv\xE1lida.";
    case UVC_ReadFailed: return "Falha ao calcular CheckSum do Arquivo.";
    case UVC_WrongSize: return "Tamanho do arquivo recebido \xE9 diferente do anunciado.";
    case UVC_BadHash: return "Falha ao decodificar HASH.";
    case UVC_HashDiffers: return "Dados do Arquivo recebido \xE9 invalido ( CheckSum Diferente ).";
    case UVC_NoSignature: return "A atualiza\xE7\xE3o n\xE3o est\xE1 assinada e n\xE3o ser\xE1 instalada.";
    case UVC_BadSignatureText: return "Falha ao decodificar a assinatura da atualiza\xE7\xE3o.";
    case UVC_SignatureInvalid: return "Assinatura do arquivo recebido \xE9 inv\xE1lida.";
    case UVC_NotOwnFile: return "O arquivo recebido foi trocado por outro e n\xE3o ser\xE1 instalado.";
    case UVC_CopyFailed: return "Falha ao preparar o arquivo para a instala\xE7\xE3o.";
    case UVC_NoVersion: return "Campo 'version' invalido";
  }
  return "Falha ao verificar o arquivo recebido.";
}
