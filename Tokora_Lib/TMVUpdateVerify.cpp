#include "TMVUpdateVerify.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

extern const char TMVUpdate_BuiltInKeyPem[];
extern const char TMVUpdate_PackageExtensionText[];

namespace {

const size_t kMD5Length = 16;
const size_t kReadPiece = 64 * 1024;

struct TFileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TDigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Strict Base64 (no white space, padding only at the end); false for anything else.
bool DecodeBase64(const char* text, std::vector<unsigned char>* out) {
  const size_t length = strlen(text);
  if (length == 0 || length % 4 != 0) return false;
  out->assign(length / 4 * 3, 0);
  const int decoded = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char*>(text), static_cast<int>(length));
  if (decoded < 0) return false;
  size_t padding = 0;
  if (text[length - 1] == '=') ++padding;
  if (text[length - 2] == '=') ++padding;
  // '=' only as padding: EVP_DecodeBlock would take it inside the text too.
  if (memchr(text, '=', length - padding) != nullptr) return false;
  out->resize(static_cast<size_t>(decoded) - padding);
  return true;
}

EVP_PKEY* ReadKey(const char* pem) {
  BIO* bio = BIO_new_mem_buf(pem, -1);
  if (bio == nullptr) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (key != nullptr && EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  return key;
}

}  // namespace

bool TMVUpdateVerify_DecodeBase64(const char* text, TZeltaMemory* out) {
  std::vector<unsigned char> bytes;
  if (out == nullptr) return false;
  out->Clear();
  if (text == nullptr || !DecodeBase64(text, &bytes)) return false;
  return bytes.empty() || out->Add(bytes.data(), bytes.size());
}

const char* TMVUpdateVerify_BuiltInKey() { return TMVUpdate_BuiltInKeyPem; }

bool TMVUpdateVerify_HasKey() { return TMVUpdate_BuiltInKeyPem[0] != '\0'; }

const char* TMVUpdateVerify_PackageExtension() { return TMVUpdate_PackageExtensionText; }

TMVUpdateCheck TMVUpdateVerify_File(const char* path, uint64_t announcedSize, const TZeltaMemory* expectedMD5,
                                    const char* signatureBase64, const char* publicKeyPem) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s path=[%s] announcedSize=[%llu]>\n", __func__, path ? path : "",
       static_cast<unsigned long long>(announcedSize));
  const char* pem = publicKeyPem ? publicKeyPem : TMVUpdate_BuiltInKeyPem;
  TMVUpdateCheck result = UVC_Ok;
  std::vector<unsigned char> signature;
  std::unique_ptr<EVP_PKEY, TKeyFree> key;
  std::unique_ptr<EVP_MD_CTX, TDigestFree> verify(EVP_MD_CTX_new()), md5(EVP_MD_CTX_new());
  std::unique_ptr<FILE, TFileCloser> file;
  std::vector<unsigned char> piece(kReadPiece);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  uint64_t total = 0;

  if (pem[0] == '\0') {
    result = UVC_NoKey;
  } else if (expectedMD5 == nullptr || expectedMD5->Count() != kMD5Length) {
    result = UVC_BadHash;
  } else if (signatureBase64 == nullptr || signatureBase64[0] == '\0') {
    result = UVC_NoSignature;
  } else if (!DecodeBase64(signatureBase64, &signature)) {
    result = UVC_BadSignatureText;
  } else if (key.reset(ReadKey(pem)), key == nullptr) {
    result = UVC_BadKey;
  } else if (path == nullptr || (file.reset(fopen(path, "rb")), file == nullptr) || !verify || !md5 ||
             EVP_DigestVerifyInit(verify.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
             EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1) {
    result = UVC_ReadFailed;
  }
  while (result == UVC_Ok) {
    const size_t got = fread(piece.data(), 1, piece.size(), file.get());
    total += got;
    if (total > announcedSize) {
      result = UVC_WrongSize;
      break;
    }
    if (got > 0 && (EVP_DigestVerifyUpdate(verify.get(), piece.data(), got) != 1 ||
                    EVP_DigestUpdate(md5.get(), piece.data(), got) != 1)) {
      result = UVC_ReadFailed;
      break;
    }
    if (got < piece.size()) {
      if (ferror(file.get())) result = UVC_ReadFailed;
      break;
    }
  }
  if (result == UVC_Ok && total != announcedSize) result = UVC_WrongSize;
  if (result == UVC_Ok && (EVP_DigestFinal_ex(md5.get(), digest, &digestLength) != 1 || digestLength != kMD5Length))
    result = UVC_ReadFailed;
  if (result == UVC_Ok && memcmp(digest, expectedMD5->FileData, kMD5Length) != 0) result = UVC_HashDiffers;
  if (result == UVC_Ok && EVP_DigestVerifyFinal(verify.get(), signature.data(), signature.size()) != 1)
    result = UVC_SignatureInvalid;
  if (result != UVC_Ok)
    ZLOG(ZLVL_ERROR, "Arquivo de atualizacao recusado, result=[%u] path=[%s] LenFile=[%llu] announcedSize=[%llu]\n",
         static_cast<unsigned>(result), path ? path : "", static_cast<unsigned long long>(total),
         static_cast<unsigned long long>(announcedSize));
  ZLOG(ZLVL_TRACE, "</%s result=[%u]>\n", __func__, static_cast<unsigned>(result));
  return result;
}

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
  }
  return "Falha ao verificar o arquivo recebido.";
}
