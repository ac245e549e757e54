// Algorithm, type, cipher-mode and padding lookups of the cryptography module.
#include "CZeltaCrypto.h"
#include "CZeltaLog_Internal.h"

namespace {

// Types 1..3 are entries 0..2, cipher modes 0x8001..0x8004 entries 3..6.
const char* const kTypeAndModeNames[7] = {"TCT_Hash", "TCT_Encode", "TCT_Crypto", "TCM_ECB",
                                          "TCM_CBC",  "UNKNOW",     "TCM_MAC"};

// The digest length mapped to an index: only 20, 28, 32, 48 and 64 land on a valid one.
uint32_t ShaIndex(TZeltaCryptoAlgoritmSHA sha) {
  // Subtracting 20 and rotating right by two maps 20, 28, 32, 48 and 64 to 0, 2, 3, 7 and 11; a
  // value that is not a multiple of four keeps low bits that rotate to the top (21 gives
  // 0x40000000), and one below 20 wraps to a large number, so neither hits a listed case.
  const uint32_t v = sha - 20u;
  return (v >> 2) | (v << 30);
}

}  // namespace

bool CZeltaCrypto_IsValidSHA(TZeltaCryptoAlgoritmSHA sha) {
  switch (ShaIndex(sha)) {
    case 0:
    case 2:
    case 3:
    case 7:
    case 11:
      return true;
    default:
      return false;
  }
}

// Every hash algorithm, whatever its SHA variant, counts as TCT_Hash; the variant is not
// consulted.
TZeltaCryptoType CZeltaCrypto_GetCryptoType(TZeltaCryptoAlgoritm algoritm) {
  switch (algoritm) {
    case TCA_MD5:
    case TCA_CRC16:
    case TCA_CRC32:
    case TCA_SHA:
      return TCT_Hash;
    case TCA_Base64:
      return TCT_Encode;
    case TCA_AES:
    case TCA_DES:
    case TCA_RSA:
      return TCT_Crypto;
    default:
      ZLOG(ZLVL_ERROR, "SetCryptoAlgoritm=[%u] e Invalido\n", algoritm);
      return TCT_None;
  }
}

uint16_t CZeltaCrypto_GetCryptoSizeDigest(TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA sha) {
  switch (algoritm) {
    case TCA_MD5:
      return 16;
    case TCA_CRC16:
      return 2;
    case TCA_CRC32:
      return 4;
    case TCA_SHA:
      // The variant is the digest length itself, so a valid one is returned as it is: 48 gives 48.
      if (CZeltaCrypto_IsValidSHA(sha)) return static_cast<uint16_t>(sha);
      ZLOG(ZLVL_ERROR, "Algoritimo SHA n\xE3o implementado, CryptoAlgoritmSHA=[0x%02X]\n", sha);
      return 0;
    default:
      ZLOG(ZLVL_ERROR, "Algoritimo SHA n\xE3o implementado, CryptoAlgoritm=[0x%02X]\n", algoritm);
      return 0;
  }
}

const char* CZeltaCrypto_GetStrCryptoType(TZeltaCryptoType type) {
  // Types start at 1, hence the minus one; values outside the range get the same text as the
  // table's unnamed mode entry.
  if (type >= TCT_Hash && type <= TCT_Crypto) return kTypeAndModeNames[type - 1];
  return "UNKNOW";
}

const char* CZeltaCrypto_GetStrCipherMode(TZeltaCryptoCipherMode mode) {
  // TCM_ECB is entry 3, so TCM_CBC lands on entry 4; the mode between CBC and MAC in this range
  // reads as UNKNOW.
  if (mode >= TCM_ECB && mode <= TCM_MAC) return kTypeAndModeNames[3 + (mode - TCM_ECB)];
  return "UNKNOW";
}

const char* CZeltaCrypto_GetStrCryptoAlgoritm(TZeltaCryptoAlgoritm algoritm) {
  switch (algoritm) {
    case TCA_None: return "TCA_None";
    case TCA_MD5: return "TCA_MD5";
    case TCA_CRC16: return "TCA_CRC16";
    case TCA_CRC32: return "TCA_CRC32";
    case TCA_SHA: return "TCA_SHA";
    case TCA_Base64: return "TCA_Base64";
    case TCA_AES: return "TCA_AES";
    case TCA_DES: return "TCA_DES";
    case TCA_RSA: return "TCA_RSA";
    default: return "UNKNOW";
  }
}

const char* CZeltaCrypto_GetStrCryptoPadding(TZeltaCryptoPadding padding) {
  switch (padding) {
    case TCP_None: return "TCP_None";
    case TCP_ZeroPadding: return "TCP_ZeroPadding";
    default: return "UNKNOW";
  }
}
