// TMVProviderKey signing: everything around the provider's raw RSA operation is done here.
//
//   CheckPadding / CheckSignInput*   what a request needs before anyone is asked (lengths, hash, padding)
//   CheckDigestInfoInput             the hash a DigestInfo prefix may go before
//   EncryptDecryptPadding            the block padded to the key length, by mode
//   EncryptDecryptHashPaddingOID     DigestInfo prefix followed by the hash
//   EncryptDecrypt                   one-entry cache, padding, then the provider (private) or the
//                                    certificate's key (public)
//   EncryptDecryptHash               prefix, then EncryptDecrypt
//   VerifySignatureHash              public-key check of a signature against the expected block
#include <cstring>
#include <new>
#include <vector>

#include "CZeltaRSA.h"
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// A PKCS1 block needs at least 11 bytes of overhead. With a 256-byte key that leaves room for at
// most 245 bytes of data.
const uint64_t kPkcs1MinimumPadding = 11;  // 00, type, at least 8 filler bytes, 00

// Used only to name the mode in trace logs.
const char* PaddingName(TKeyPadding padding) {
  switch (padding) {
    case TKP_PAD_NONE: return "TKP_PAD_NONE";
    case TKP_PAD_PKCS1: return "TKP_PAD_PKCS1";
    case TKP_PAD_PKCS5: return "TKP_PAD_PKCS5";
    case TKP_PAD_ISO7816: return "TKP_PAD_ISO7816";
    case TKP_PAD_ZERO: return "TKP_PAD_ZERO";
    case TKP_PAD_RANDOM: return "TKP_PAD_RANDOM";
    case TKP_PAD_PSS: return "TKP_PAD_PSS";
  }
  return "TKP_PAD_UNKNOWN";
}

// The hash variants the PSS encoder can hash with.
bool IsPssVariant(TZeltaCryptoAlgoritmSHA variant) {
  // PSS is accepted only with one of these five hash variants.
  return variant == TCA_SHA1 || variant == TCA_SHA224 || variant == TCA_SHA256 || variant == TCA_SHA384 ||
         variant == TCA_SHA512;
}

// Whether a block of L bytes can be padded to a K-byte key in this mode: 0 or the code the
// padding gives. The block is applied as it is (no padding) when IsEncrypt is false.
uint32_t CheckPadding(const void* certificate, uint64_t K, uint64_t L, bool IsEncrypt, TKeyPadding padding,
                      TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  // Only one block fits, because input longer than the key is never split. For example, K 256 and
  // L 300 fail here.
  if (L > K) {
    ZLOG(ZLVL_ERROR,
         "Não foi implementado a geração de pacotes multiplos CertificateKey=[%p] LenFileData=[%d] KeyLenght=[%d]\n",
         certificate, static_cast<int>(L), static_cast<int>(K));
    return MV_NTE_FAIL;
  }
  // W is the number of bytes the padding must fill. L ≤ K was checked above, so the subtraction
  // cannot wrap.
  const uint64_t W = K - L;
  ZLOG(ZLVL_TRACE, "LenDataWaitPadding=[%d] KeyLenght=[%d] DataValue.LenFileData=[%d]\n", static_cast<int>(W),
       static_cast<int>(K), static_cast<int>(L));
  // A decrypt (IsEncrypt false) always uses the block as it is, whatever KeyPadding says.
  const TKeyPadding mode = IsEncrypt ? padding : TKP_PAD_NONE;
  // Without padding, the block must already be exactly K bytes. For example, a 256-byte signature
  // with a 256-byte key gives W 0, which is accepted.
  if (mode == TKP_PAD_NONE) {
    if (W != 0) {
      ZLOG(ZLVL_ERROR, "Padding: Erro no TKP_PAD_NONE, não deve existir LenDataWaitPadding=[%d]\n",
           static_cast<int>(W));
      return MV_NTE_FAIL;
    }
    return MV_NTE_OK;
  }
  // Every real padding needs at least one byte to fill. The ISO7816 branch also relies on this,
  // since it writes W−1 zeros.
  if (W == 0) {
    ZLOG(ZLVL_ERROR, "Padding: Erro no KeyPadding != TKP_PAD_NONE, deve existir LenDataWaitPadding=[%d]\n",
         static_cast<int>(W));
    return MV_NTE_FAIL;
  }
  // Example: K 256 and L 250 give W 6, which is below 11, so the request fails. L 51 gives W 205,
  // which passes.
  if (mode == TKP_PAD_PKCS1 && W < kPkcs1MinimumPadding) {
    ZLOG(ZLVL_ERROR, "Padding: Erro no TKP_PAD_PKCS1, LenDataWaitPadding=[%d] não pode ser menor que 11 bytes.\n",
         static_cast<int>(W));
    return MV_NTE_FAIL;
  }
  // Any value above TKP_PAD_PSS is not a known mode and gets MV_NTE_INVALID_PARAMETER instead of a
  // failure.
  if (mode > TKP_PAD_PSS) {
    ZLOG(ZLVL_ERROR, "KeyPadding=[%d] não foi implementada\n", static_cast<int>(mode));
    return MV_NTE_INVALID_PARAMETER;
  }
  if (mode == TKP_PAD_PSS) {
    // The encoder hashes with the variant and reads exactly that many bytes of hash.
    if (!IsPssVariant(AlgoritmSHA)) {
      ZLOG(ZLVL_ERROR, "Padding: Erro no TKP_PAD_PSS, AlgoritmSHA=[%u] não é suportado\n", AlgoritmSHA);
      return MV_NTE_FAIL;
    }
    // The variant's value is compared directly with the block's byte length, so for PSS it stands
    // for the hash length.
    if (L != AlgoritmSHA) {
      ZLOG(ZLVL_ERROR, "Padding: Erro no TKP_PAD_PSS, LenFileData=[%d] diferente do hash AlgoritmSHA=[%u]\n",
           static_cast<int>(L), AlgoritmSHA);
      return MV_NTE_INVALID_PARAMETER;
    }
    // The key must be at least twice the hash length. A 64-byte hash therefore needs a key of at
    // least 128 bytes.
    if (K < 2ull * AlgoritmSHA) {
      ZLOG(ZLVL_ERROR, "Padding: Erro no TKP_PAD_PSS, KeyLenght=[%d] pequena para AlgoritmSHA=[%u]\n",
           static_cast<int>(K), AlgoritmSHA);
      return MV_NTE_FAIL;
    }
  }
  return MV_NTE_OK;
}

// Whether a block of L bytes can take the DigestInfo prefix of the row: only to be encrypted, and
// only as long as the row's hash where the row names one.
uint32_t CheckDigestInfoInput(const _str_HashPaddingOIDInfo* row, uint64_t L, bool IsEncrypt) {
  // The DigestInfo prefix is only put in front of a hash that is about to be signed.
  if (!IsEncrypt) {
    ZLOG(ZLVL_ERROR, "EncryptDecryptHashPaddingOID with IsEncrypt=[%d] não foi implementado\n", 0);
    return MV_NTE_FAIL;
  }
  // A row with LenHash 0 accepts a hash of any length.
  if (row->LenHash != 0 && L != row->LenHash) {
    ZLOG(ZLVL_ERROR, "Tamanho do buffer não é igual ao esperado pelo PaddingOID, LenFileData=[%d] LenHash=[%d]\n",
         static_cast<int>(L), static_cast<int>(row->LenHash));
    return MV_NTE_INVALID_PARAMETER;
  }
  return MV_NTE_OK;
}

// Appends count copies of byte. A failed allocation returns false instead of throwing, and a count
// of 0 is a success that adds nothing.
bool AddRepeated(TZeltaMemory* out, uint8_t byte, uint64_t count) {
  if (count == 0) return true;
  std::vector<uint8_t> run;
  try {
    run.assign(count, byte);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return out->Add(run.data(), run.size());
}

// EMSA-PSS of the hash into a K-byte block, salt from the process generator.
uint32_t PaddingPSS(TZeltaCertificate* certificate, uint64_t K, const TZeltaMemory* hash,
                    TZeltaCryptoAlgoritmSHA AlgoritmSHA, TZeltaMemory* padded) {
  CZeltaRSA rsa;
  // The RSA context starts all zero before PrepareKey fills it.
  memset(&rsa, 0, sizeof(rsa));
  uint32_t result = MV_NTE_FAIL;
  // The key is given in bits (K × 8), built from the certificate's public modulus and exponent.
  TQVError ret = CZeltaRSA_PrepareKey(&rsa, static_cast<uint32_t>(K * 8), certificate->KeyModulus.FileData,
                                      static_cast<uint16_t>(certificate->KeyModulus.Count()),
                                      certificate->KeyExponentPub.FileData,
                                      static_cast<uint16_t>(certificate->KeyExponentPub.Count()));
  // If the key length derived from the modulus is not K, nothing is encoded, so the PSS block
  // always has the certificate's key length.
  if (ret != CZELTARSA_OK || rsa.keyLen != K) {
    ZLOG(ZLVL_ERROR, "Falha na CZeltaRSA_PrepareKey, ret=[%u] keyLen=[%d] KeyLenght=[%d]\n", ret,
         static_cast<int>(rsa.keyLen), static_cast<int>(K));
  } else if (!padded->Alloc(K) || padded->Count() != K) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar DataValuePadded, KeyLenght=[%d]\n", static_cast<int>(K));
  } else {
    uint16_t length = 0;
    // The salt comes from the process generator, which QVRP.Mutex guards.
    TZeltaMutexGuard hold(QVRP.Mutex);
    rsa.Generator = static_cast<CZeltaRNG*>(QVRP.RandomContext);
    // The hash length passed is the variant itself, which CheckPadding has already matched against
    // the hash's byte count.
    ret = CZeltaRSA_PaddingPSS(&rsa, CZELTARSA_MODE_SIGN | CZELTARSA_MODE_PSS | TCA_SHA, hash->FileData,
                               static_cast<uint16_t>(AlgoritmSHA), padded->FileData, &length);
    // The encoder must fill all K bytes. Any shorter encoding counts as a failure.
    if (ret != CZELTARSA_OK || length != K) {
      ZLOG(ZLVL_ERROR, "Falha na CZeltaRSA_PaddingPSS, ret=[%u] LenEncoded=[%d]\n", ret, static_cast<int>(length));
    } else {
      result = MV_NTE_OK;
    }
  }
  // The context is cleared on every path, including a failed PrepareKey. The mutex guard was
  // already released when the else block ended.
  CZeltaRSA_Clear(&rsa);
  return result;
}

void ProductName(TZeltaMemory* out) { TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), out); }

// MD5 of the data into md5's result. The hash stream takes no empty input, so the digest of the
// empty block is the known one (RFC 1321).
bool ComputeMD5(const TZeltaMemory* data, TZeltaCrypto* md5) {
  static const uint8_t kEmptyMD5[16] = {0xD4, 0x1D, 0x8C, 0xD9, 0x8F, 0x00, 0xB2, 0x04,
                                        0xE9, 0x80, 0x09, 0x98, 0xEC, 0xF8, 0x42, 0x7E};
  // An empty input never reaches the hash stream, and DataResult is cleared first so only the 16
  // digest bytes remain.
  if (data->Count() == 0) {
    md5->DataResult.Clear();
    return md5->DataResult.Add(kEmptyMD5, sizeof(kEmptyMD5));
  }
  // The digest counts only if the add and the compute both succeed and it is exactly 16 bytes
  // long.
  return md5->Add(data) && md5->Compute(0) && md5->DataResult.Count() == 16;
}

bool SameBytes(const TZeltaMemory& a, const TZeltaMemory& b) {
  // Two empty blocks are equal without calling memcmp, so their FileData is never read.
  return a.Count() == b.Count() && (a.Count() == 0 || memcmp(a.FileData, b.FileData, a.Count()) == 0);
}

}  // namespace

uint32_t TMVProviderKey::BoundKeyLength() {
  // A result of 0 means "no usable key". Every caller turns it into MV_NTE_NO_KEY before looking
  // at the input.
  if (KeyType != 1 || CertificateKey == nullptr || CertificateKey->KeyLenght == 0) {
    ZLOG(ZLVL_ERROR, "Chave sem certificado, KeyType=[%u] CertificateKey=[%p]\n", KeyType,
         static_cast<void*>(CertificateKey));
    return 0;
  }
  return CertificateKey->KeyLenght;
}

// ---- checks before anyone is asked ----

uint32_t TMVProviderKey::CheckSignInputBlock(const TZeltaMemory* DataValue, bool IsEncrypt, TKeyPadding padding,
                                             TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  ZTRACE();
  // Same checks as the hash variant, but without a DigestInfo prefix: the block is padded as
  // given.
  const uint32_t K = BoundKeyLength();
  if (K == 0) return MV_NTE_NO_KEY;
  if (DataValue == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataValue=[%p]\n", static_cast<const void*>(DataValue));
    return MV_NTE_INVALID_PARAMETER;
  }
  return CheckPadding(CertificateKey, K, DataValue->Count(), IsEncrypt, padding, AlgoritmSHA);
}

uint32_t TMVProviderKey::CheckSignInput(const TZeltaMemory* DataValue, THashAlgType HashAlgType, bool IsEncrypt,
                                        TKeyPadding padding) {
  ZTRACE();
  const uint32_t K = BoundKeyLength();
  if (K == 0) return MV_NTE_NO_KEY;
  if (DataValue == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataValue=[%p]\n", static_cast<const void*>(DataValue));
    return MV_NTE_INVALID_PARAMETER;
  }
  const _str_HashPaddingOIDInfo* row = nullptr;
  // A hash kind without a row fails here, before any length check.
  uint32_t result = EncryptDecryptHashGetPaddingOIDInfo(&row, HashAlgType);
  if (result != MV_NTE_OK) return result;
  const uint64_t L = DataValue->Count();
  if ((result = CheckDigestInfoInput(row, L, IsEncrypt)) != MV_NTE_OK) return result;
  // The raw THT_NONE row adds no prefix. This matches EncryptDecryptHashPaddingOID, which leaves
  // such a hash unchanged.
  const uint64_t prefix = row->HashAlgType == THT_NONE ? 0 : row->LenBuffPaddingOID;
  // The row's hash length is passed as the PSS variant. The length checked is prefix + hash, which
  // is the block EncryptDecrypt will pad.
  return CheckPadding(CertificateKey, K, prefix + L, IsEncrypt, padding,
                      static_cast<TZeltaCryptoAlgoritmSHA>(row->LenHash));
}

// ---- padding ----

uint32_t TMVProviderKey::EncryptDecryptPadding(TDataEncryptDecrypt* item, bool IsEncrypt, TKeyPadding requestedPadding,
                                               TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  ZTRACE();
  if (item == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataEncryptDecrypt=[%p]\n", static_cast<void*>(item));
    return MV_NTE_INVALID_PARAMETER;
  }
  // The old padded block is emptied first, so on any early return the item holds no stale block.
  item->DataValuePadded.Clear();
  const uint32_t K = BoundKeyLength();
  if (K == 0) return MV_NTE_NO_KEY;
  const TZeltaMemory& data = item->DataValue;
  const uint64_t L = data.Count();
  // The same check as CheckSignInputBlock, so the switch below can rely on W ≥ 11 for PKCS1 and W
  // ≥ 1 for the other paddings.
  uint32_t result = CheckPadding(CertificateKey, K, L, IsEncrypt, requestedPadding, AlgoritmSHA);
  if (result != MV_NTE_OK) return result;

  const uint64_t W = K - L;
  // Decrypting always uses TKP_PAD_NONE, which copies the K-byte block unchanged.
  const TKeyPadding mode = IsEncrypt ? requestedPadding : TKP_PAD_NONE;
  TZeltaMemory& padded = item->DataValuePadded;
  bool added = true;
  ZLOG(ZLVL_TRACE, "Padding: %s\n", PaddingName(mode));
  switch (mode) {
    case TKP_PAD_NONE:
      added = padded.Add(&data);
      break;
    case TKP_PAD_PKCS1:
      // The layout is 00, the type byte from KeyPaddingPKCS1Type, W−3 bytes of 0xFF, 00, then the
      // data, giving W + L = K bytes. For example, K 256 and L 51 give 202 bytes of 0xFF.
      if (!padded.Add(static_cast<unsigned char>(0x00)) ||
          !padded.Add(static_cast<unsigned char>(KeyPaddingPKCS1Type & 0xFF)) || !AddRepeated(&padded, 0xFF, W - 3)) {
        ZLOG(ZLVL_ERROR, "Falha adicionar buffDataTmp 0x00, 0x02\n");
        added = false;
      } else if (!padded.Add(static_cast<unsigned char>(0x00))) {
        ZLOG(ZLVL_ERROR, "Falha adicionar buffDataTmp 0x00\n");
        added = false;
      } else if (!padded.Add(&data)) {
        ZLOG(ZLVL_ERROR, "Falha adicionar DataValue.FileData LenFileData=[%d]\n", static_cast<int>(L));
        added = false;
      }
      break;
    case TKP_PAD_PSS:
      // PSS builds the whole K-byte block itself, and its result code replaces the one from the
      // check.
      result = PaddingPSS(CertificateKey, K, &data, AlgoritmSHA, &padded);
      break;
    case TKP_PAD_PKCS5:
      // Every padding byte is W. For example, W 5 appends five 0x05 bytes. For W above 255 only
      // the low byte is used.
      added = padded.Add(&data) && AddRepeated(&padded, static_cast<uint8_t>(W & 0xFF), W);
      break;
    case TKP_PAD_ISO7816:
      // The layout is the data, one 0x80, then W−1 zeros.
      added = padded.Add(&data) && padded.Add(static_cast<unsigned char>(0x80)) && AddRepeated(&padded, 0x00, W - 1);
      break;
    case TKP_PAD_ZERO:
      added = padded.Add(&data) && AddRepeated(&padded, 0x00, W);
      break;
    case TKP_PAD_RANDOM: {
      added = padded.Add(&data);
      // W random bytes are appended after the data. A short count is an error even though the data
      // was added.
      uint32_t randomAdded = added ? QVRP.RandomGenerateBuffer(&padded, static_cast<uint32_t>(W), true) : 0;
      if (added && randomAdded != W) {
        ZLOG(ZLVL_ERROR, "Falha ao gerar buffer randomico, LenBuffRandomAdded=[%d] LenDataWaitPadding=[%d]\n",
             static_cast<int>(randomAdded), static_cast<int>(W));
        result = MV_NTE_FAIL;
      }
      break;
    }
  }
  // A final check catches any branch whose appends do not add up to exactly K bytes.
  if (result == MV_NTE_OK && (!added || padded.Count() != K)) {
    ZLOG(ZLVL_ERROR,
         "Falha ao fazer o padding, DataValuePadded.LenFileData=[%d] é diferente do KeyLenght=[%d] "
         "IsAddBufferToDone=[%d]\n",
         static_cast<int>(padded.Count()), static_cast<int>(K), added ? 1 : 0);
    result = MV_NTE_FAIL;
  }
  // After any failure the padded block is emptied, so a half-built block is never sent.
  if (result != MV_NTE_OK) padded.Clear();
  return result;
}

// ---- DigestInfo prefix ----

uint32_t TMVProviderKey::EncryptDecryptHashPaddingOID(const TZeltaMemory* DataValue, TZeltaMemory* DataValuePadding,
                                                      const _str_HashPaddingOIDInfo* oidInfo,
                                                      bool IsEncrypt) {
  ZTRACE();
  // The row is not looked up here; the caller picks it, and EncryptDecryptHash and
  // VerifySignatureHash look it up by hash kind.
  const _str_HashPaddingOIDInfo* row = oidInfo;
  if (DataValue == nullptr || DataValuePadding == nullptr || row == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataValue=[%p] DataValuePadding=[%p] HashPaddingOIDInfo=[%p]\n",
         static_cast<const void*>(DataValue), static_cast<void*>(DataValuePadding), static_cast<const void*>(row));
    return MV_NTE_INVALID_PARAMETER;
  }
  const uint64_t L = DataValue->Count();
  const uint32_t result = CheckDigestInfoInput(row, L, IsEncrypt);
  if (result != MV_NTE_OK) return result;
  // Built apart: the caller's output changes only on success.
  TZeltaMemory block;
  // The THT_NONE row passes the hash through with no prefix.
  if (row->HashAlgType == THT_NONE) {
    ZLOG(ZLVL_TRACE, "Padding OID: Sucess no adding padding, returning only data.\n");
  } else {
    // The prefix length is bounded by the array it is stored in before anything is copied.
    if (row->LenBuffPaddingOID > sizeof(row->BuffPaddingOID) ||
        (row->LenBuffPaddingOID > 0 && !block.Add(row->BuffPaddingOID, row->LenBuffPaddingOID))) {
      ZLOG(ZLVL_ERROR, "Falha ao adicionar BuffPaddingOID no DataValuePadding\n");
      return MV_NTE_FAIL;
    }
    ZLOG(ZLVL_TRACE, "Padding OID: Sucess HashAlgType=[0x%X][%ls]\n", row->HashAlgType, row->PaddingDesc);
  }
  if (!block.Add(DataValue)) {
    ZLOG(ZLVL_ERROR, "Falha ao adicionar DataValue no DataValuePadding, LenFileData=[%d]\n", static_cast<int>(L));
    return MV_NTE_FAIL;
  }
  // The caller's buffer is cleared only once the complete block exists. If the copy fails, it is
  // left empty.
  DataValuePadding->Clear();
  if (!DataValuePadding->Add(&block)) return MV_NTE_NO_MEMORY;
  return MV_NTE_OK;
}

// ---- key operation ----

uint32_t TMVProviderKey::EncryptDecrypt(const TZeltaMemory* DataValueInput, TZeltaMemory* DataValueOutput,
                                        bool IsEncrypt, bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s IsEncrypt=[%d] IsUsePrivateKey=[%d] KeyPadding=[%d] AlgoritmSHA=[%u]>\n", __func__,
       IsEncrypt ? 1 : 0, IsUsePrivateKey ? 1 : 0, static_cast<int>(KeyPadding), AlgoritmSHA);
  const uint32_t result =
      EncryptDecryptBlock(DataValueInput, DataValueOutput, IsEncrypt, IsUsePrivateKey, AlgoritmSHA);
  // Any failure drops the last operation, so a failed attempt can never be replayed as a cached
  // answer.
  if (result != MV_NTE_OK) ClearLastOperation();
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X]>\n", __func__, result);
  return result;
}

uint32_t TMVProviderKey::EncryptDecryptBlock(const TZeltaMemory* DataValueInput, TZeltaMemory* DataValueOutput,
                                             bool IsEncrypt, bool IsUsePrivateKey,
                                             TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  if (DataValueInput == nullptr || DataValueOutput == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataValueInput=[%p] DataValueOutput=[%p]\n",
         static_cast<const void*>(DataValueInput), static_cast<void*>(DataValueOutput));
    return MV_NTE_INVALID_PARAMETER;
  }
  // Nothing goes to the provider for a block that cannot be padded.
  uint32_t result = CheckSignInputBlock(DataValueInput, IsEncrypt, KeyPadding, AlgoritmSHA);
  if (result != MV_NTE_OK) return result;

  // A separate MD5 of this input is compared with the stored one before any bytes are compared.
  TZeltaCrypto inputMD5;
  if (!inputMD5.Config(TCA_MD5, static_cast<TZeltaCryptoAlgoritmSHA>(0))) {
    ZLOG(ZLVL_ERROR, "Falha no hashMD5.Config()\n");
    return MV_NTE_SYS_ERR;
  }
  if (!ComputeMD5(DataValueInput, &inputMD5)) {
    ZLOG(ZLVL_ERROR, "Falha no hashMD5.Compute()\n");
    return MV_NTE_SYS_ERR;
  }
  // MD5 is only a first filter. The stored input is also compared byte for byte, so a matching
  // digest alone never returns someone else's result.
  if (RepeatsLastRequest(inputMD5.DataResult, DataValueInput, IsEncrypt, IsUsePrivateKey, AlgoritmSHA)) {
    ZLOG(ZLVL_INFO, "Hash é identico ao assinado anterioremente\n");
    DataValueOutput->Clear();
    // A repeated request is answered from memory, with no approval and no provider call, and the
    // cached result stays valid.
    return DataValueOutput->Add(&LastDataEncryptDecrypt.DataResult) ? MV_NTE_OK : MV_NTE_NO_MEMORY;
  }

  // StartOperation clears the cache first. From here on, a failure leaves no earlier result
  // behind.
  if ((result = StartOperation(DataValueInput, IsEncrypt, AlgoritmSHA)) != MV_NTE_OK) return result;
  // A private-key operation goes to the provider's signature service. A public-key operation is
  // done locally with the certificate.
  result = IsUsePrivateKey ? SignWithProvider(IsEncrypt) : ApplyCertificateKey(IsEncrypt);
  if (result != MV_NTE_OK) return result;
  return HandOutResult(DataValueInput, DataValueOutput, IsEncrypt, IsUsePrivateKey, AlgoritmSHA);
}

bool TMVProviderKey::RepeatsLastRequest(const TZeltaMemory& inputMD5, const TZeltaMemory* DataValueInput,
                                        bool IsEncrypt, bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  // The last result answers only the very same request: same bytes, direction, key side, padding
  // and hash variant.
  TDataEncryptDecrypt& last = LastDataEncryptDecrypt;
  return LastRequest.Valid && last.hashMD5.DataResult.Count() == 16 && SameBytes(last.hashMD5.DataResult, inputMD5) &&
         SameBytes(last.DataValue, *DataValueInput) && LastRequest.IsEncrypt == (IsEncrypt ? 1 : 0) &&
         LastRequest.IsUsePrivateKey == (IsUsePrivateKey ? 1 : 0) && LastRequest.KeyPadding == KeyPadding &&
         LastRequest.AlgoritmSHA == AlgoritmSHA && last.DataResult.Count() > 0;
}

uint32_t TMVProviderKey::StartOperation(const TZeltaMemory* DataValueInput, bool IsEncrypt,
                                        TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  TDataEncryptDecrypt& last = LastDataEncryptDecrypt;
  // The cache is emptied before the new input is stored. ProcessControl is refreshed so the title
  // sent with the request is the current window's.
  ClearLastOperation();
  ProcessControl.Update();
  // The stored copy's MD5 is what RepeatsLastRequest compares with the next request.
  if (!last.DataValue.Add(DataValueInput) || !last.hashMD5.Config(TCA_MD5, static_cast<TZeltaCryptoAlgoritmSHA>(0)) ||
      !ComputeMD5(&last.DataValue, &last.hashMD5)) {
    ZLOG(ZLVL_ERROR, "Falha na LastDataEncryptDecrypt.hashMD5.Compute\n");
    return MV_NTE_SYS_ERR;
  }
  // Padding uses the current KeyPadding, the same value HandOutResult records for the cache.
  return EncryptDecryptPadding(&last, IsEncrypt, KeyPadding, AlgoritmSHA);
}

uint32_t TMVProviderKey::SignWithProvider(bool IsEncrypt) {
  TDataEncryptDecrypt& last = LastDataEncryptDecrypt;
  if (mvClient == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
    return MV_NTE_SYS_ERR;
  }
  TMVConex& conex = mvClient->Conex;
  bool signedBlock = conex.Request_EncryptDecrypt(&last, IsEncrypt, ProcessControl.ParentGetTitle());
  // Only a refused token triggers one new approval. Any other failure goes straight to the error
  // window.
  if (!signedBlock && conex.IsTokenSignRefused) {
    // The refused token is gone from the store: one approval, then the block once more. A second
    // refusal fails below like any failed signature.
    ZLOG(ZLVL_INFO, "Token recusado pelo servico de assinatura, pedindo nova autorizacao\n");
    const uint32_t result = RenewLogin();
    if (result != MV_NTE_OK) return result;
    // The block is sent a second time with the token the approval loaded.
    signedBlock = conex.Request_EncryptDecrypt(&last, IsEncrypt, ProcessControl.ParentGetTitle());
  }
  // A signature that is not exactly as long as the padded block (K bytes) is treated as a failure,
  // even if the call itself succeeded.
  if (!signedBlock || last.DataResult.Count() != last.DataValuePadded.Count()) {
    ZLOG(ZLVL_ERROR, "Erro na Request_EncryptDecrypt, Request_CodErro=[%d], Request_MsgErro=[%s]\n",
         static_cast<int>(conex.Request_CodErro), conex.Request_MsgErro.Text());
    TZeltaMemory productName;
    ProductName(&productName);
    // The error window shows the provider's own message text.
    ShowMessageError(false, productName.Text(), conex.Request_MsgErro.Text());
    return MV_NTE_SYS_ERR;
  }
  return MV_NTE_OK;
}

uint32_t TMVProviderKey::ApplyCertificateKey(bool IsEncrypt) {
  TDataEncryptDecrypt& last = LastDataEncryptDecrypt;
  if (!last.ComputeHashID(0)) {
    ZLOG(ZLVL_ERROR, "Falha na ComputeHashID\n");
    return MV_NTE_SYS_ERR;
  }
  // DataResult is first sized to the key length, and the padded block of K bytes is then
  // transformed into it.
  if (!last.DataResult.Alloc(CertificateKey->KeyLenght) ||
      !CertificateKey->PublicKeyEncryptDecrypt(IsEncrypt ? 1 : 0,
                                               reinterpret_cast<const char*>(last.DataValuePadded.FileData),
                                               reinterpret_cast<char*>(last.DataResult.FileData),
                                               static_cast<unsigned int>(last.DataValuePadded.Count()))) {
    ZLOG(ZLVL_ERROR, "Erro na PublicKeyEncryptDecrypt.\n");
    return MV_NTE_SYS_ERR;
  }
  return MV_NTE_OK;
}

uint32_t TMVProviderKey::HandOutResult(const TZeltaMemory* DataValueInput, TZeltaMemory* DataValueOutput,
                                       bool IsEncrypt, bool IsUsePrivateKey, TZeltaCryptoAlgoritmSHA AlgoritmSHA) {
  TDataEncryptDecrypt& last = LastDataEncryptDecrypt;
  // What was signed and the signature are the user's: their sizes only.
  ZLOG(ZLVL_INFO, "DataValueInput.LenFileData=[%llu] DataValueOutput.LenFileData=[%llu]\n",
       static_cast<unsigned long long>(DataValueInput->Count()), static_cast<unsigned long long>(last.DataResult.Count()));
  // The caller's output is replaced only here, after the whole operation has succeeded.
  DataValueOutput->Clear();
  if (!DataValueOutput->Add(&last.DataResult)) return MV_NTE_NO_MEMORY;
  // The cache is marked valid only after the output has been written, so only a completed
  // operation can answer a repeat.
  LastRequest.Valid = 1;
  LastRequest.IsEncrypt = IsEncrypt ? 1 : 0;
  LastRequest.IsUsePrivateKey = IsUsePrivateKey ? 1 : 0;
  LastRequest.KeyPadding = KeyPadding;
  LastRequest.AlgoritmSHA = AlgoritmSHA;
  return MV_NTE_OK;
}

uint32_t TMVProviderKey::EncryptDecryptHash(const TZeltaMemory* DataValue, TZeltaMemory* DataResult,
                                            THashAlgType HashAlgType, bool IsEncrypt, bool IsUsePrivateKey) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s HashAlgType=[%u] IsEncrypt=[%d] IsUsePrivateKey=[%d]>\n", __func__,
       static_cast<uint32_t>(HashAlgType), IsEncrypt ? 1 : 0, IsUsePrivateKey ? 1 : 0);
  uint32_t result = MV_NTE_OK;
  const _str_HashPaddingOIDInfo* row = nullptr;
  TZeltaMemory block;
  if (DataValue == nullptr || DataResult == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataValue=[%p] DataResult=[%p]\n", static_cast<const void*>(DataValue),
         static_cast<void*>(DataResult));
    // On this and every other failure, the final check below clears the last operation.
    result = MV_NTE_INVALID_PARAMETER;
  } else if ((result = CheckSignInput(DataValue, HashAlgType, IsEncrypt, KeyPadding)) == MV_NTE_OK &&
             (result = EncryptDecryptHashGetPaddingOIDInfo(&row, HashAlgType)) == MV_NTE_OK &&
             (result = EncryptDecryptHashPaddingOID(DataValue, &block, row, IsEncrypt)) == MV_NTE_OK) {
    // The prefixed block is what gets padded and cached. The row's hash length is passed as the
    // PSS variant, as CheckSignInput did.
    result = EncryptDecrypt(&block, DataResult, IsEncrypt, IsUsePrivateKey,
                            static_cast<TZeltaCryptoAlgoritmSHA>(row->LenHash));
  }
  if (result != MV_NTE_OK) ClearLastOperation();
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X]>\n", __func__, result);
  return result;
}

// ---- signature check ----

uint32_t TMVProviderKey::VerifySignatureHash(const TZeltaMemory* DataValueHashPlain, const TZeltaMemory* DataHashSigned,
                                             THashAlgType HashAlgType) {
  ZTRACE();
  if (DataValueHashPlain == nullptr || DataHashSigned == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataValueHashPlain=[%p] DataHashSigned=[%p]\n",
         static_cast<const void*>(DataValueHashPlain), static_cast<const void*>(DataHashSigned));
    ClearLastOperation();
    return MV_NTE_INVALID_PARAMETER;
  }
  TZeltaMemory recovered, digestInfo;
  TDataEncryptDecrypt expected;
  const _str_HashPaddingOIDInfo* row = nullptr;
  // The public key is applied without padding, so the signature must be exactly K bytes long. This
  // call also goes through the cache and replaces the last operation.
  uint32_t result = EncryptDecrypt(DataHashSigned, &recovered, false, false, 0);
  if (result == MV_NTE_OK) result = EncryptDecryptHashGetPaddingOIDInfo(&row, HashAlgType);
  // The expected block is rebuilt from the plain hash: the DigestInfo prefix, then the current
  // KeyPadding.
  if (result == MV_NTE_OK) result = EncryptDecryptHashPaddingOID(DataValueHashPlain, &digestInfo, row, true);
  if (result == MV_NTE_OK) {
    expected.DataValue.Add(&digestInfo);
    // The recovered block is compared byte for byte with a freshly padded one, so only a
    // deterministic padding such as PKCS1 can match.
    result = EncryptDecryptPadding(&expected, true, KeyPadding, 0);
  }
  if (result == MV_NTE_OK) {
    const TZeltaMemory& block = expected.DataValuePadded;
    // A length mismatch and a content mismatch both give MV_NTE_BAD_SIGNATURE.
    if (block.Count() != recovered.Count()) {
      ZLOG(ZLVL_ERROR,
           "Tamanho dos dados são invalido, DataValuePadded.LenFileData=[%d] DataResultPlain.LenFileData=[%d]\n",
           static_cast<int>(block.Count()), static_cast<int>(recovered.Count()));
      result = MV_NTE_BAD_SIGNATURE;
    } else if (!SameBytes(block, recovered)) {
      ZLOG(ZLVL_ERROR, "Dados do HASH são invalidos\n");
      result = MV_NTE_BAD_SIGNATURE;
    }
    if (result != MV_NTE_OK) {
      ZLOG(ZLVL_ERROR, "DataResultPlain.LenFileData=[%llu] DataValuePadded.LenFileData=[%llu]\n",
           static_cast<unsigned long long>(recovered.Count()), static_cast<unsigned long long>(block.Count()));
    }
  }
  // Any failure, including a lookup or padding error, also drops the last operation.
  if (result != MV_NTE_OK) ClearLastOperation();
  return result;
}
