// TZeltaCrypto::Compute: the checks common to every algorithm, then the block ciphers with their
// chaining modes, Base64, and the one-shot hashes and checksums.
#include <cstdlib>
#include <cstring>

#include "CZeltaAES.h"
#include "CZeltaBase64.h"
#include "CZeltaCRC.h"
#include "CZeltaCrypto.h"
#include "CZeltaDES.h"
#include "CZeltaMD5.h"
#include "CZeltaSHA1.h"
#include "CZeltaSHA256.h"
#include "CZeltaSHA512.h"
#include "TZeltaCrypto.h"
#include "TZeltaCrypto_Internal.h"

namespace {

// The module's update functions take 32-bit lengths: longer inputs go in pieces.
const uint64_t kPiece = 1u << 30;

// Clamps what remains of the input to one piece: a rest of 5 gives 5, a rest of 3,000,000,000
// gives 2^30. 2^30 also fits the int32_t length that CRC32's update takes.
inline uint32_t PieceOf(uint64_t rest) { return static_cast<uint32_t>(rest < kPiece ? rest : kPiece); }

}  // namespace

// Runs the checks that every algorithm shares, then hands off by the algorithm's type. The result
// is left in DataResult, and false means no usable result.
bool TZeltaCrypto::Compute(const uint8_t* input, uint64_t lenInput, TZeltaCryptoCipherMode mode, const uint8_t* icv,
                           uint8_t lenICV) {
  ZCRYPTO_TRACE();
  const TZeltaCryptoType type = CZeltaCrypto_GetCryptoType(CryptoAlgoritm);
  if (input == nullptr || type == TCT_None) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, InputTouse=[%p] CryptoAlgoritm=[%d] CryptoType=[%d]\n",
         static_cast<const void*>(input), static_cast<int>(CryptoAlgoritm), static_cast<int>(type));
    return false;
  }
  // DataResult is cleared only after the pointer and type check passes, so a call refused there
  // leaves the previous result in place.
  DataResult.Clear();
  if (lenInput == 0) {
    ZLOG(ZLVL_ERROR, "Nenhum dado foi adicionado para criptografia\n");
    return false;
  }
  // DES and AES take whole blocks only. With LenMultiploData 16, a length of 48 passes and a
  // length of 40 is refused because 40 % 16 = 8. A zero block size is refused rather than divided
  // by.
  if ((CryptoAlgoritm == TCA_DES || CryptoAlgoritm == TCA_AES) &&
      (LenMultiploData == 0 || lenInput % LenMultiploData != 0)) {
    ZLOG(ZLVL_ERROR, "CryptoAlgoritm=[%d]: Tamanho LenInputTouse=[%d] nao e multiplo de LenMultiploData=[%d]\n",
         static_cast<int>(CryptoAlgoritm), static_cast<int>(lenInput), static_cast<int>(LenMultiploData));
    return false;
  }
  // A given ICV must be exactly one block long. lenICV is ignored when icv is null.
  if (icv != nullptr && lenICV != LenMultiploData) {
    ZLOG(ZLVL_ERROR, "ICV=[%p] Tamanho LenICV=[%d] e invalido do LenMultiploData=[%d] \n",
         static_cast<const void*>(icv), static_cast<int>(lenICV), static_cast<int>(LenMultiploData));
    return false;
  }
  // TCT_Hash and any other type not listed here go to ComputeHash, which refuses algorithms it
  // does not know.
  switch (type) {
    case TCT_Crypto: return ComputeCipher(input, lenInput, mode, icv);
    case TCT_Encode: return ComputeEncode(input, lenInput);
    default: return ComputeHash(input, lenInput);
  }
}

// Runs the same checks and algorithm on the bytes held in DataInput.
bool TZeltaCrypto::Compute(TZeltaCryptoCipherMode mode, const uint8_t* icv, uint8_t lenICV) {
  ZCRYPTO_TRACE();
  // An empty DataInput has no block: pass a valid pointer so the length check speaks.
  static const uint8_t none = 0;
  // An empty DataInput has no FileData, so it gets a non-null placeholder and is then refused by
  // the zero-length check.
  const uint8_t* input = DataInput.FileData ? DataInput.FileData : &none;
  return Compute(input, DataInput.Count(), mode, icv, lenICV);
}

// Computes with mode 0 and no ICV, then copies DataResult into a caller buffer. If either output
// pointer is null, the result stays only in DataResult.
bool TZeltaCrypto::Compute(const uint8_t* input, uint64_t lenInput, uint8_t** result, uint64_t* lenResult) {
  ZCRYPTO_TRACE();
  if (!Compute(input, lenInput, 0, nullptr, 0)) return false;
  if (result == nullptr || lenResult == nullptr) return true;
  const uint64_t n = DataResult.Count();
  // *result must be null or come from malloc or realloc, because it is grown or moved here. An
  // empty result still gets one byte, so the pointer returned is non-null. If realloc fails,
  // *result keeps its old block.
  uint8_t* block = static_cast<uint8_t*>(realloc(*result, n ? n : 1));
  if (block == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao alocar ResultTosave\n");
    return false;
  }
  // The result's length is stored in *lenResult because the block is not terminated.
  if (n != 0) memcpy(block, DataResult.FileData, n);
  *result = block;
  *lenResult = n;
  return true;
}

// ---- block ciphers ----

bool TZeltaCrypto::ComputeCipher(const uint8_t* input, uint64_t lenInput, TZeltaCryptoCipherMode mode,
                                 const uint8_t* icv) {
  const bool isAES = CryptoAlgoritm == TCA_AES;
  if (CryptoAlgoritm != TCA_AES && CryptoAlgoritm != TCA_DES) {
    ZLOG(ZLVL_ERROR, "CRYPTO: SetCryptoAlgoritm=[%d] nao suportado\n", static_cast<int>(CryptoAlgoritm));
    return false;
  }
  // The block size comes from LenMultiploData, which Compute has already checked divides lenInput
  // evenly.
  const uint32_t block = LenMultiploData;
  const bool chained = mode == TCM_CBC || mode == TCM_MAC;
  const bool mac = mode == TCM_MAC;
  // MAC mode keeps only the last chained block, so it needs one block of output. The other modes
  // need as many bytes as came in.
  if (!DataResult.Alloc(mac ? block : lenInput)) return false;
  uint8_t* out = DataResult.FileData;

  // Whole CBC runs go to the module's CBC routine (pipelined with AES-NI); same result.
  if (isAES && mode == TCM_CBC) return CZeltaAES_ComputeCBC(AESContext, input, lenInput, out, icv, nullptr) == 0;

  // The block as one or two 64-bit words: the XORs of the chaining cost a word operation each.
  const uint32_t words = block / 8;
  // chain holds the previous ciphertext block, or the ICV. In ECB mode it stays all zeros, so the
  // XORs below change nothing.
  uint64_t chain[2] = {0, 0}, x[2], in[2];
  // Without an ICV, CBC and MAC start from a zero chain.
  if (icv != nullptr && chained) memcpy(chain, icv, block);
  uint8_t* xb = reinterpret_cast<uint8_t*>(x);
  bool ok = true;
  // Steps one block at a time. AES with 32 bytes of input runs at offsets 0 and 16; DES with 24
  // bytes runs at 0, 8 and 16. The loop stops at the first block the cipher refuses.
  for (uint64_t at = 0; ok && at < lenInput; at += block) {
    memcpy(in, input + at, block);
    // Encrypting XORs the plain block with the chain and then ciphers it. The resulting ciphertext
    // becomes the next chain.
    if (IsCipher) {
      for (uint32_t i = 0; i < words; ++i) x[i] = in[i] ^ chain[i];
      ok = (isAES ? CZeltaAES_Compute(AESContext, xb, xb) : CZeltaDES_Compute(DESContext, xb, xb)) == 0;
      if (chained) memcpy(chain, x, block);
    } else {
      // Decrypting deciphers first, then XORs with the chain. The chain becomes the incoming
      // ciphertext block, which in is still holding.
      const uint8_t* inb = reinterpret_cast<const uint8_t*>(in);
      ok = (isAES ? CZeltaAES_Compute(AESContext, inb, xb) : CZeltaDES_Compute(DESContext, inb, xb)) == 0;
      if (chained) {
        for (uint32_t i = 0; i < words; ++i) x[i] ^= chain[i];
        memcpy(chain, in, block);
      }
    }
    // In MAC mode every block overwrites the start of the output, so only the last chained block
    // is left.
    if (ok) memcpy(mac ? out : out + at, x, block);
  }
  // Wipes the stack copies of key-derived and plain data, including after a failed block.
  explicit_bzero(x, sizeof(x));
  explicit_bzero(in, sizeof(in));
  explicit_bzero(chain, sizeof(chain));
  return ok;
}

// ---- Base64 ----

bool TZeltaCrypto::ComputeEncode(const uint8_t* input, uint64_t lenInput) {
  const char* text = reinterpret_cast<const char*>(input);
  // The first call, with a null output, only asks for the output size. IsCipher selects encoding;
  // otherwise the input is read as Base64 text of lenInput characters. A size of 0 counts as
  // failure.
  const uint64_t size = IsCipher ? BASE64_Encode(input, lenInput, nullptr) : BASE64_Decode(text, lenInput, nullptr);
  if (size == 0) {
    ZLOG(ZLVL_ERROR, "Falha ao pegar tamanho para BASE64, LenBuffRespTmp=[%d] IsCipher=[%d] LenInputTouse=[%d]\n",
         static_cast<int>(size), static_cast<int>(IsCipher), static_cast<int>(lenInput));
    return false;
  }
  if (!DataResult.Alloc(size)) return false;
  const uint64_t produced = IsCipher ? BASE64_Encode(input, lenInput, reinterpret_cast<char*>(DataResult.FileData))
                                     : BASE64_Decode(text, lenInput, DataResult.FileData);
  // The second call must write exactly the size the first one reported.
  if (produced != size) {
    ZLOG(ZLVL_ERROR, "Falha na BASE64, LenBuffRespTmp=[%d] IsCipher=[%d]\n", static_cast<int>(size),
         static_cast<int>(IsCipher));
    return false;
  }
  return true;
}

// ---- hashes and checksums ----

bool TZeltaCrypto::ComputeHash(const uint8_t* input, uint64_t lenInput) {
  switch (CryptoAlgoritm) {
    case TCA_MD5: {
      CZeltaMD5 ctx;
      bool ok = DataResult.Alloc(ZELTA_MD5_DIGEST_SIZE) && CZeltaMD5_Init(&ctx);
      // Feeds the input in pieces of at most 2^30 bytes. An input of 2^31 + 5 bytes goes in as
      // 2^30, 2^30 and 5. The first failed update ends the loop and skips Final.
      for (uint64_t at = 0; ok && at < lenInput; at += kPiece) ok = CZeltaMD5_Update(&ctx, input + at, PieceOf(lenInput - at));
      return ok && CZeltaMD5_Final(&ctx, DataResult.FileData);
    }
    case TCA_CRC16: {
      CZeltaCRC16 reg;
      // The CRC result takes as many bytes as the register type.
      bool ok = DataResult.Alloc(sizeof(reg)) && CZeltaCRC16_Init(&reg);
      for (uint64_t at = 0; ok && at < lenInput; at += kPiece) ok = CZeltaCRC16_Update(&reg, input + at, PieceOf(lenInput - at));
      return ok && CZeltaCRC16_Final(&reg, DataResult.FileData);
    }
    case TCA_CRC32: {
      CZeltaCRC32 reg;
      bool ok = DataResult.Alloc(sizeof(reg)) && CZeltaCRC32_Init(&reg);
      for (uint64_t at = 0; ok && at < lenInput; at += kPiece) {
        ok = CZeltaCRC32_Update(&reg, input + at, static_cast<int32_t>(PieceOf(lenInput - at)));
      }
      return ok && CZeltaCRC32_Final(&reg, DataResult.FileData);
    }
    // Every SHA variant goes to the second switch, which selects by CryptoAlgoritmSHA.
    case TCA_SHA:
      break;
    default:
      ZLOG(ZLVL_ERROR, "HASH: CryptoAlgoritm=[%d] nao suportado\n", static_cast<int>(CryptoAlgoritm));
      return false;
  }
  switch (CryptoAlgoritmSHA) {
    case TCA_SHA1: {
      if (!DataResult.Alloc(ZELTA_SHA1_DIGEST_SIZE)) {
        ZLOG(ZLVL_ERROR, "Falha na DataResult.Alloc - ZELTA_SHA1_DIGEST_SIZE\n");
        return false;
      }
      CZeltaSHA1 ctx;
      if (!CZeltaSHA1_Init(&ctx)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA1_Init\n");
        return false;
      }
      for (uint64_t at = 0; at < lenInput; at += kPiece) {
        if (!CZeltaSHA1_Update(&ctx, input + at, PieceOf(lenInput - at))) {
          ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA1_Update\n");
          return false;
        }
      }
      if (!CZeltaSHA1_Final(&ctx, DataResult.FileData)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA1_Final\n");
        return false;
      }
      return true;
    }
    case TCA_SHA224:
    case TCA_SHA256: {
      // The enumerator value of CryptoAlgoritmSHA is used directly as the number of bytes to
      // allocate for the digest.
      if (!DataResult.Alloc(CryptoAlgoritmSHA)) {
        ZLOG(ZLVL_ERROR, "Falha na DataResult.Alloc - SizeResult=[%d]\n", static_cast<int>(CryptoAlgoritmSHA));
        return false;
      }
      CZeltaSHA256 ctx;
      if (!CZeltaSHA256_Init(&ctx, CryptoAlgoritmSHA == TCA_SHA224)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA256_Init\n");
        return false;
      }
      // The whole 64-bit length is passed in one call, with no splitting into pieces.
      if (!CZeltaSHA256_Update(&ctx, input, lenInput)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA256_Update\n");
        return false;
      }
      if (!CZeltaSHA256_Final(&ctx, DataResult.FileData)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA256_Final\n");
        return false;
      }
      return true;
    }
    case TCA_SHA384:
    case TCA_SHA512: {
      if (!DataResult.Alloc(CryptoAlgoritmSHA)) {
        ZLOG(ZLVL_ERROR, "Falha na DataResult.Alloc - SizeResult=[%d]\n", static_cast<int>(CryptoAlgoritmSHA));
        return false;
      }
      CZeltaSHA512 ctx;
      if (!CZeltaSHA512_Init(&ctx, CryptoAlgoritmSHA == TCA_SHA384)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA512_Init\n");
        return false;
      }
      if (!CZeltaSHA512_Update(&ctx, input, lenInput)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA512_Update\n");
        return false;
      }
      if (!CZeltaSHA512_Final(&ctx, DataResult.FileData)) {
        ZLOG(ZLVL_ERROR, "Falha na CZeltaSHA512_Final\n");
        return false;
      }
      return true;
    }
    default:
      ZLOG(ZLVL_ERROR, "TCA_SHA: SetCryptoAlgoritmSHA=[%d] nao e valido\n", static_cast<int>(CryptoAlgoritmSHA));
      return false;
  }
}
