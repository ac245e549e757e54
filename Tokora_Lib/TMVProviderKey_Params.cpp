// TMVProviderKey: key parameters (padding, mode, permissions, ALG_ID, length, certificate) and the
// key properties the CNG-style callers ask for (window handle, algorithm group, lengths).
#include <cstring>
#include <cwchar>

#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Every property name is compared with wcscmp, so a name must match exactly, including case.
const wchar_t kPropertyWindowHandle[] = L"HWND Handle";
const wchar_t kPropertyAlgorithmGroup[] = L"Algorithm Group";
const wchar_t kPropertyLength[] = L"Length";
const wchar_t kPropertyPublicKeyLength[] = L"PublicKeyLength";
const wchar_t kPropertyEphemeral[] = L"CLR IsEphemeral";
// sizeof counts the terminating null, so GetKeyProperty hands out the group name together with its
// null character.
const wchar_t kAlgorithmGroupRSA[] = L"RSA";

const uint32_t kPermissions = 0xC3;

// memcpy reads exactly four bytes in host byte order, and value does not have to be aligned for
// uint32_t.
uint32_t ReadUInt32(const uint8_t* value) {
  uint32_t number = 0;
  memcpy(&number, value, sizeof(number));
  return number;
}

// The caller's buffer convention: null value gives the size only; a short buffer gets nothing.
uint32_t CopyOut(const void* bytes, uint32_t length, uint8_t* value, uint32_t* size) {
  // A null value is a size query: *size gets the length needed and the call succeeds.
  if (value == nullptr) {
    *size = length;
    return MV_NTE_OK;
  }
  // A short buffer gets nothing copied, but *size is set to the length needed so the caller can
  // retry. For example, *size 2 for a 4-byte number gives MV_ERROR_MORE_DATA with *size 4.
  if (*size < length) {
    ZLOG(ZLVL_ERROR, "Buffer de retorno insuficiente, size=[%u] esperado=[%u]\n", *size, length);
    *size = length;
    return MV_ERROR_MORE_DATA;
  }
  // A zero length skips memcpy, so an empty certificate copies no bytes.
  if (length > 0) memcpy(value, bytes, length);
  *size = length;
  return MV_NTE_OK;
}

}  // namespace

uint32_t TMVProviderKey::SetParam(uint32_t type, const uint8_t* value, uint32_t dwFlags) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s paramSetType=[0x%X] dwFlags=[0x%X]>\n", __func__, type, dwFlags);
  // value is checked before the type, so an unsupported type with a null value also fails here.
  if (value == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro HASH é nulo\n");
    return MV_NTE_BAD_HASH;
  }
  uint32_t result = MV_NTE_OK;
  switch (type) {
    case MV_KP_PADDING: {
      uint32_t dwordTmp = ReadUInt32(value);
      // The SetParam codes are not the TKeyPadding values. Code 1 maps to TKP_PAD_PKCS5 (2), codes
      // 4 and 5 map to TKP_PAD_PKCS1 (1), and codes 6 and 7 map to TKP_PAD_PSS. No code selects
      // TKP_PAD_ISO7816.
      switch (dwordTmp) {
        case 0:
          ZLOG(ZLVL_INFO, "Setting ParamKeyPadding P_MODE=[NO_PADDING][TKP_PAD_NONE]\n");
          KeyPadding = TKP_PAD_NONE;
          break;
        case 1:
          ZLOG(ZLVL_INFO, "Setting ParamKeyPadding P_MODE=[PKCS5_PADDING][TKP_PAD_PKCS5]\n");
          KeyPadding = TKP_PAD_PKCS5;
          break;
        case 2:
          ZLOG(ZLVL_INFO, "Setting ParamKeyPadding=[RANDOM_PADDING][TKP_PAD_RANDOM]\n");
          KeyPadding = TKP_PAD_RANDOM;
          break;
        case 3:
          ZLOG(ZLVL_INFO, "Setting ParamKeyPadding=[ZERO_PADDING][TKP_PAD_ZERO]\n");
          KeyPadding = TKP_PAD_ZERO;
          break;
        case 4:
        case 5:
          ZLOG(ZLVL_INFO, "Setting ParamKeyPadding=[PKCS1_PADDING][TKP_PAD_PKCS1]\n");
          KeyPadding = TKP_PAD_PKCS1;
          break;
        case 6:
        case 7:
          ZLOG(ZLVL_INFO, "Setting ParamKeyPadding=[PSS_PADDING][TKP_PAD_PSS]\n");
          KeyPadding = TKP_PAD_PSS;
          break;
        default:
          ZLOG(ZLVL_ERROR, "Erro setting ParamKeyPadding dwordTmp=[%u] não é suportado\n", dwordTmp);
          // For an unsupported code, KeyPadding keeps its previous value.
          result = MV_NTE_BAD_FLAGS;
          break;
      }
      break;
    }
    case MV_KP_MODE:
      // KeyMode is stored as given, with no range check.
      KeyMode = ReadUInt32(value);
      break;
    default:
      ZLOG(ZLVL_ERROR, "paramSetType=[0x%X] não foi implementado.\n", type);
      result = MV_NTE_BAD_TYPE;
      break;
  }
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X]>\n", __func__, result);
  return result;
}

uint32_t TMVProviderKey::GetParam(uint32_t type, uint8_t* value, uint32_t* size, uint32_t dwFlags) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s paramGetType=[0x%X] dwFlags=[0x%X]>\n", __func__, type, dwFlags);
  // value may be null for a size query, but size must always be given.
  if (size == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, size=[%p]\n", static_cast<void*>(size));
    return MV_NTE_BAD_HASH;
  }
  // By default the output is the 4-byte number. Only MV_KP_CERTIFICATE points bytes and length at
  // something else.
  uint32_t number = 0;
  const void* bytes = &number;
  uint32_t length = sizeof(number);
  switch (type) {
    case MV_KP_MODE:
      number = KeyMode;
      break;
    case MV_KP_PERMISSIONS:
      number = kPermissions;
      break;
    case MV_KP_ALGID:
      number = KeyAlgID;
      break;
    case MV_KP_KEYLEN:
    case MV_KP_CERTIFICATE:
      // Both come from the certificate: an unbound key has neither.
      if (CertificateKey == nullptr) {
        ZLOG(ZLVL_ERROR, "Chave sem certificado, paramGetType=[0x%X] CertificateKey=[%p]\n", type,
             static_cast<void*>(CertificateKey));
        return MV_NTE_NO_KEY;
      }
      if (type == MV_KP_KEYLEN) {
        number = CertificateKey->KeyLenght;
      } else {
        bytes = CertificateKey->CertDER.FileData;
        // The caller's size is 32-bit, so a DER block longer than UINT32_MAX cannot be reported
        // and the call fails.
        if (CertificateKey->CertDER.Count() > UINT32_MAX) return MV_NTE_FAIL;
        length = static_cast<uint32_t>(CertificateKey->CertDER.Count());
      }
      break;
    default:
      ZLOG(ZLVL_ERROR, "paramGetType=[0x%X] não foi implementado '%s'\n", type, "KP_UNKNOWN");
      return MV_NTE_BAD_TYPE;
  }
  // CopyOut applies the null-value and short-buffer rules in one place for every type.
  uint32_t result = CopyOut(bytes, length, value, size);
  ZLOG(ZLVL_TRACE, "</%s result=[0x%X] size=[%u]>\n", __func__, result, *size);
  return result;
}

uint32_t TMVProviderKey::SetKeyProperty(const wchar_t* name, const uint8_t* value, uint32_t length,
                                        uint32_t dwFlags) {
  ZTRACE();
  if (name == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, nameProperty=[%p]\n", static_cast<const void*>(name));
    return MV_NTE_INVALID_PARAMETER;
  }
  ZLOG(ZLVL_TRACE, "<%s nameProperty=[%ls] lenParamValueSet=[%u] dwFlags=[0x%X]>\n", __func__, name, length, dwFlags);
  // Only the window-handle property can be set; any other name is refused.
  if (wcscmp(name, kPropertyWindowHandle) != 0) {
    ZLOG(ZLVL_ERROR, "Parametro nameProperty=[%ls] na função SetKeyProperty não foi implementada\n", name);
    return MV_NTE_INVALID_PARAMETER;
  }
  // The handle must be passed as exactly four bytes.
  if (value == nullptr || length != sizeof(uint32_t)) {
    ZLOG(ZLVL_ERROR, "NCRYPT_WINDOW_HANDLE_PROPERTY: Tamanho lenParamValueSet diferente do esperado.\n");
    return MV_NTE_FAIL;
  }
  uintptr_t handle = ReadUInt32(value);
  // The window stored here is the one whose title SignWithProvider sends with each signature
  // request.
  if (!ProcessControl.ParentSetWND(reinterpret_cast<void*>(handle))) {
    ZLOG(ZLVL_ERROR, "NCRYPT_WINDOW_HANDLE_PROPERTY: Falha ao salvar SetWND\n");
    return MV_NTE_FAIL;
  }
  return MV_NTE_OK;
}

uint32_t TMVProviderKey::GetKeyProperty(const wchar_t* name, uint8_t* value, uint32_t maxLength, uint32_t* length,
                                        uint32_t dwFlags) {
  ZTRACE();
  // A bound certificate is required for every property, including the ephemeral flag, which does
  // not read it.
  if (name == nullptr || length == nullptr || CertificateKey == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, nameProperty=[%p] lenParamResult=[%p] CertificateKey=[%p]\n",
         static_cast<const void*>(name), static_cast<void*>(length), static_cast<void*>(CertificateKey));
    return MV_NTE_INVALID_PARAMETER;
  }
  ZLOG(ZLVL_TRACE, "<%s nameProperty=[%ls] lenMaxParamValueGet=[%u] dwFlags=[0x%X]>\n", __func__, name, maxLength,
       dwFlags);
  uint32_t number = 0;
  const void* bytes = &number;
  uint32_t size = sizeof(number);
  if (wcscmp(name, kPropertyAlgorithmGroup) == 0) {
    // Only a cloud key (KeyType 1) reports an algorithm group.
    if (KeyType != 1) {
      ZLOG(ZLVL_ERROR, "KeyType=[%u] sem grupo de algoritmo\n", KeyType);
      return MV_NTE_INVALID_PARAMETER;
    }
    bytes = kAlgorithmGroupRSA;
    size = sizeof(kAlgorithmGroupRSA);
  } else if (wcscmp(name, kPropertyLength) == 0 || wcscmp(name, kPropertyPublicKeyLength) == 0) {
    number = CertificateKey->KeyLenght;
  } else if (wcscmp(name, kPropertyEphemeral) == 0) {
    // The ephemeral flag is always reported as 1.
    number = 1;
  } else {
    ZLOG(ZLVL_ERROR, "Parametro nameProperty=[%ls] na função GetKeyProperty não foi implementada\n", name);
    return MV_NTE_INVALID_PARAMETER;
  }
  // With a null value only *length is set, as the needed size.
  if (value != nullptr) {
    // A short buffer here gives MV_NTE_FAIL and leaves *length unchanged. GetParam reports
    // MV_ERROR_MORE_DATA in the same case.
    if (maxLength < size) {
      ZLOG(ZLVL_ERROR,
           "Buffer alocado par retorno é inferior ao esperdo, lenMaxParamValueGet=[%d] lenParamResult=[%d]",
           static_cast<int>(maxLength), static_cast<int>(size));
      return MV_NTE_FAIL;
    }
    // The bytes after the value, up to maxLength, are zeroed. For example, maxLength 16 and size 4
    // leave 12 zero bytes starting at offset 4.
    memset(value + size, 0, maxLength - size);
    memcpy(value, bytes, size);
  }
  *length = size;
  return MV_NTE_OK;
}
