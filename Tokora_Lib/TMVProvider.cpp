// TMVProvider: sessions, keys, hash objects, provider parameters and the handle checks.
//
//   sessions      OpenStorageProvider, FreeProvider
//   keys          OpenKey, FreeKey
//   hash objects  CreateHash, DestroyHash
//   parameters    GetParam, SetParam, CopyDataResult
//   handles       HasKey, HasHash, mvCheckParamExt, mvGetProvSessionFromKey
#include "TMVProvider.h"

#include <cstring>

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

// Provider parameter types.
enum : uint32_t {
  // The CryptoAPI provider-parameter codes that GetParam's switch is keyed on; any other type
  // falls to its default.
  PP_ENUMALGS = 1,
  PP_ENUMCONTAINERS = 2,
  PP_IMPTYPE = 3,
  PP_NAME = 4,
  PP_VERSION = 5,
  PP_CONTAINER = 6,
  PP_PROVTYPE = 16,
  PP_KEYSTORAGE = 17,
  PP_ENUMALGS_EX = 22,
  PP_KEYSET_TYPE = 27,
  PP_SIG_KEYSIZE_INC = 34,
  PP_KEYX_KEYSIZE_INC = 35,
  PP_UNIQUE_CONTAINER = 36,
  PP_USE_HARDWARE_RNG = 38,
  PP_KEYSPEC = 39,
  PP_SMARTCARD_READER = 43,
};

// One parameter value: a 4-byte number or a text with its terminator.
struct ParamValue {
  // Data points either into Number or into the caller's text and never to a copy, so the value
  // must be used while both the ParamValue and the text still exist.
  const uint8_t* Data = nullptr;
  uint32_t Length = 0;
  uint32_t Number = 0;
  // Data points at this object's own Number, so a copy of the ParamValue would still point at the
  // original; GetParam uses it in place. Length is 4: PP_VERSION, for example, gives the 4 bytes
  // of 512 in host order.
  void SetNumber(uint32_t value) {
    Number = value;
    Data = reinterpret_cast<const uint8_t*>(&Number);
    Length = sizeof(Number);
  }
  // Length counts the terminator: a 12-character name such as CertStore_ab gives 13, and the
  // caller receives the NUL too.
  void SetText(const char* text) {
    Data = reinterpret_cast<const uint8_t*>(text);
    Length = static_cast<uint32_t>(strlen(text) + 1);
  }
};

// Logs the missing client under the caller's name and still returns null, so each caller decides
// what to do without it.
ROvuraVovozav* Client(const char* caller) {
  if (!mvClient) ZLOG(ZLVL_ERROR, "Parametro invalido, mvClient=[%p] funcao=[%s]\n", static_cast<void*>(mvClient), caller);
  return mvClient;
}

}  // namespace

// No session is open at the start. QtdProvSession counts opens minus closes, and when it returns
// to zero FreeProvider clears everything.
TMVProvider::TMVProvider() : QtdProvSession(0), FlagCryptSilent(0) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", "TMVProvider");
}

TMVProvider::~TMVProvider() {
  ZTRACE();
  // The lists destroy their keys and hash objects.
  ZLOG(ZLVL_TRACE, "</%s>\n", "TMVProvider");
}

// ---- sessions ----

uint32_t TMVProvider::OpenStorageProvider(TMVProvider** hProvSession) {
  ZTRACE();
  if (!hProvSession) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProvSession=[%p]\n", static_cast<void*>(hProvSession));
    return MV_NTE_INVALID_PARAMETER;
  }
  // Only the first open loads the store; later opens share it until the last FreeProvider clears
  // it. A failed load is only logged: the session still opens and OpenKey searches whatever the
  // store holds.
  if (QtdProvSession == 0) {
    if (ROvuraVovozav* client = Client(__func__)) {
      if (!client->Load_CertStore()) ZLOG(ZLVL_ERROR, "Falha na mvClient->Load_CertStore()\n");
    }
  }
  // The handle given out is always this provider itself, which is what mvCheckParamExt compares
  // against mvProvider.
  ++QtdProvSession;
  *hProvSession = this;
  ZLOG(ZLVL_TRACE, "hProvSession=[%p] QtdProvSession=[%llu]\n", static_cast<void*>(this),
       static_cast<unsigned long long>(QtdProvSession));
  return MV_NTE_OK;
}

uint32_t TMVProvider::FreeProvider(TMVProvider* hProvSession) { return FreeProvider(hProvSession, nullptr); }

uint32_t TMVProvider::FreeProvider(TMVProvider* hProvSession, TMVProviderKey* hProviderKey) {
  ZTRACE();
  if (!hProvSession) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProvSession=[%p]\n", static_cast<void*>(hProvSession));
    return MV_NTE_INVALID_PARAMETER;
  }
  // A close without an open would wrap the count and keep every key for good.
  if (QtdProvSession == 0) {
    ZLOG(ZLVL_ERROR, "Nenhuma sessao aberta, hProvSession=[%p] QtdProvSession=[%llu]\n",
         static_cast<void*>(hProvSession), static_cast<unsigned long long>(QtdProvSession));
    return MV_NTE_INVALID_PARAMETER;
  }
  // Decrement, then test: with two sessions open, the first close removes only the given key and
  // the second clears everything.
  --QtdProvSession;
  if (QtdProvSession == 0) {
    // Clearing the lists destroys their keys and hash objects, so every handle given out before
    // becomes invalid; the client's loaded certificates go too, and the next first open loads them
    // again.
    ListProvKey.Clear();
    ListProvDataHash.Clear();
    if (mvClient) mvClient->ListCertStore.Clear();
  } else if (hProviderKey && ListProvKey.Delete(hProviderKey)) {
    delete hProviderKey;
  }
  ZLOG(ZLVL_TRACE, "hProvSession=[%p] QtdProvSession=[%llu]\n", static_cast<void*>(hProvSession),
       static_cast<unsigned long long>(QtdProvSession));
  return MV_NTE_OK;
}

// ---- keys ----

uint32_t TMVProvider::OpenKey(TMVProviderKey** hProviderKey, const char* pszKeyName, uint32_t dwLegacyKeySpec,
                              uint32_t dwFlags) {
  ZTRACE();
  if (!hProviderKey || !pszKeyName) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderKey=[%p], pszKeyName=[%p]\n", static_cast<void*>(hProviderKey),
         static_cast<const void*>(pszKeyName));
    return MV_NTE_INVALID_PARAMETER;
  }
  TZeltaMemory serial;
  // The serial is matched in upper case, so a name given as 0a1b finds a certificate whose serial
  // reads 0A1B.
  QVRP.UpperCase(pszKeyName, &serial);
  ROvuraVovozav* client = Client(__func__);
  TZeltaCertificate* certificate =
      client ? client->ListCertStore.Search(nullptr, nullptr, 0, 0, serial.Text(), nullptr) : nullptr;
  if (!certificate) {
    ZLOG(ZLVL_ERROR, "Chave não foi encontrada, pszKeyName=[%s]\n", serial.Text());
    return MV_NTE_NO_KEY;
  }
  // The key keeps the certificate's address from the client's store; the last FreeProvider clears
  // both the keys and that store together.
  TMVProviderKey* key = ListProvKey.AddNewKey(certificate);
  if (!key) {
    ZLOG(ZLVL_ERROR, "Falha ao adicionar o Certificado no ListProvKey\n");
    return MV_NTE_NO_MEMORY;
  }
  key->dwLegacyKeySpec = dwLegacyKeySpec;
  // Remembering the session lets mvGetProvSessionFromKey return it later.
  key->hProvSession = this;
  *hProviderKey = key;
  ZLOG(ZLVL_TRACE, "pszKeyName=[%s] encontrada com sucesso, hProviderKey=[%p] Count=[%d]\n", serial.Text(),
       static_cast<void*>(key), static_cast<int>(ListProvKey.Count()));
  return MV_NTE_OK;
}

uint32_t TMVProvider::FreeKey(TMVProviderKey* hProviderKey) {
  ZTRACE();
  if (!hProviderKey) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderKey=[%p]\n", static_cast<void*>(hProviderKey));
    return MV_NTE_INVALID_PARAMETER;
  }
  // An unknown or already freed handle is refused before anything is destroyed. Removing it from
  // the list first means the object is never left listed after destruction.
  if (!ListProvKey.Delete(hProviderKey)) {
    ZLOG(ZLVL_ERROR, "Falha ao remover o hProviderKey=[%p] do ListProvKey\n", static_cast<void*>(hProviderKey));
    return MV_NTE_NO_MEMORY;
  }
  // Out of the list the handle is invalid: nothing can reach the object any more.
  delete hProviderKey;
  if (mvClient) mvClient->Conex.TokenSign.Clear();
  return MV_NTE_OK;
}

// ---- hash objects ----

uint32_t TMVProvider::CreateHash(TMVProviderKey* hProviderKey, uint32_t AlgID, uint32_t dwFlags,
                                 TMVProviderDataHash** hProviderHash) {
  ZTRACE();
  if (!hProviderKey || !hProviderHash) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderKey=[%p], hProviderHash=[%p]\n", static_cast<void*>(hProviderKey),
         static_cast<void*>(hProviderHash));
    return MV_NTE_INVALID_PARAMETER;
  }
  ZLOG(ZLVL_TRACE, "AlgID=[0x%X] dwFlags=[0x%X]\n", AlgID, dwFlags);
  // The hash object is listed before its padding row is known, so a failure below must both unlist
  // and destroy it.
  TMVProviderDataHash* hash = ListProvDataHash.AddNewHash();
  if (!hash) {
    ZLOG(ZLVL_ERROR, "Falha ao adicionar o Certificado no ListProvDataHash\n");
    return MV_NTE_NO_MEMORY;
  }
  const _str_HashPaddingOIDInfo* row = nullptr;
  // An ALG_ID without a row returns its error code to the caller and leaves *hProviderHash
  // untouched.
  uint32_t result = TMVProviderKey::EncryptDecryptHashGetPaddingOIDInfo(&row, AlgID);
  if (result != MV_NTE_OK) {
    ListProvDataHash.Delete(hash);
    delete hash;
    ZLOG(ZLVL_ERROR, "Falha ao recuperar THT_NONE para CRYPT_NOHASHOID\n");
    return result;
  }
  hash->HashPaddingOIDInfo = row;
  *hProviderHash = hash;
  return MV_NTE_OK;
}

uint32_t TMVProvider::DestroyHash(TMVProviderDataHash* hProviderHash) {
  ZTRACE();
  if (!hProviderHash) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderHash=[%p]\n", static_cast<void*>(hProviderHash));
    return MV_NTE_INVALID_PARAMETER;
  }
  if (!ListProvDataHash.Delete(hProviderHash)) {
    ZLOG(ZLVL_ERROR, "Falha ao remover o hProviderHash=[%p] do ListProvDataHash\n", static_cast<void*>(hProviderHash));
    return MV_NTE_NO_MEMORY;
  }
  delete hProviderHash;
  return MV_NTE_OK;
}

// ---- parameters ----

uint32_t TMVProvider::GetParam(TMVProviderKey* hProviderKey, uint32_t paramGetType, uint8_t* paramValue,
                               uint32_t* paramSize, uint32_t dwFlags) {
  // paramSize is required even for a size query; hProviderKey is needed only by the container
  // types.
  ZTRACE();
  if (!paramSize) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, paramSize=[%p]\n", static_cast<void*>(paramSize));
    return MV_NTE_INVALID_PARAMETER;
  }
  TModAppConfig* config = TModAppConfig_Global();
  ParamValue value;
  // Each supported type fills value with a fixed number or a text. The enumeration types and the
  // hardware RNG answer with errors instead, and unknown types with NTE_BAD_TYPE.
  switch (paramGetType) {
    case PP_ENUMALGS:
    case PP_ENUMCONTAINERS:
    case PP_ENUMALGS_EX:
      ZLOG(ZLVL_ERROR, "paramGetType=[0x%X] não foi implementado, retornando ERROR_NO_MORE_ITEMS\n", paramGetType);
      return MV_ERROR_NO_MORE_ITEMS;
    case PP_IMPTYPE:
      value.SetNumber(11);
      break;
    case PP_NAME:
      // The name is the MV_CSP_NAME set at product start; with no configuration an empty text of
      // length 1 is given.
      value.SetText(config ? config->MV_CSP_NAME.Text() : "");
      break;
    case PP_VERSION:
      value.SetNumber(512);
      break;
    case PP_CONTAINER:
    case PP_UNIQUE_CONTAINER:
      // The value is the key's certificate: without one there is nothing to give.
      if (!hProviderKey || !hProviderKey->CertificateKey) {
        ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderKey=[%p]\n", static_cast<void*>(hProviderKey));
        return MV_NTE_INVALID_PARAMETER;
      }
      // Both container types return the certificate's serial number in its stored form, the same
      // text OpenKey looked the key up by.
      value.SetText(hProviderKey->CertificateKey->SerialNumber.Text());
      break;
    case PP_PROVTYPE:
    case PP_KEYSTORAGE:
      value.SetNumber(1);
      break;
    case PP_KEYSET_TYPE:
      value.SetNumber(0);
      break;
    case PP_SIG_KEYSIZE_INC:
    case PP_KEYX_KEYSIZE_INC:
      value.SetNumber(1024);
      break;
    case PP_USE_HARDWARE_RNG:
      ZLOG(ZLVL_ERROR, "paramGetType=[0x%X] não foi implementado, retornando ERROR_INVALID_PARAMETER\n", paramGetType);
      return MV_ERROR_INVALID_PARAMETER;
    case PP_KEYSPEC:
      value.SetNumber(3);
      break;
    case PP_SMARTCARD_READER:
      // The reader name is the module name stored in APP_NOME_MODULO at product start.
      value.SetText(config ? config->APP_NOME_MODULO.Text() : "");
      break;
    default:
      ZLOG(ZLVL_ERROR, "paramGetType=[0x%X] não foi implementado, retornando NTE_BAD_TYPE\n", paramGetType);
      return MV_NTE_BAD_TYPE;
  }
  // Size-query pattern: with a null paramValue only *paramSize is set. With a buffer, its declared
  // room is zeroed first. If the room is too small, *paramSize is set to the needed length and
  // MORE_DATA is returned: room 8 for a 13-byte name gives back 13.
  if (paramValue) {
    memset(paramValue, 0, *paramSize);
    if (*paramSize < value.Length) {
      ZLOG(ZLVL_ERROR, "Tamanho do parametro é maior do que o alocado, paramSize=[%d], SizeBuffReturn=[%d]\n",
           static_cast<int>(*paramSize), static_cast<int>(value.Length));
      *paramSize = value.Length;
      return MV_ERROR_MORE_DATA;
    }
    memcpy(paramValue, value.Data, value.Length);
  }
  *paramSize = value.Length;
  return MV_NTE_OK;
}

uint32_t TMVProvider::SetParam(TMVProviderKey* hProviderKey, uint32_t paramSetType, const uint8_t* paramValue,
                               uint32_t dwFlags) {
  ZTRACE();
  // The null check is the only one; every type is then refused, as no parameter can be set.
  if (!paramValue) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, paramValue=[%p]\n", static_cast<const void*>(paramValue));
    return MV_NTE_INVALID_PARAMETER;
  }
  ZLOG(ZLVL_ERROR, "paramSetType=[0x%X] não foi implementado, retornando NTE_BAD_TYPE\n", paramSetType);
  return MV_NTE_BAD_TYPE;
}

uint32_t TMVProvider::CopyDataResult(TZeltaMemory* DataResult, uint8_t* BuffToCopy, uint32_t* LenBuffToCopy,
                                     uint32_t MaxLenBuffToCopy, bool invert) {
  ZTRACE();
  if (!DataResult || !LenBuffToCopy) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataResult=[%p] LenBuffToCopy=[%p]\n", static_cast<void*>(DataResult),
         static_cast<void*>(LenBuffToCopy));
    return MV_NTE_INVALID_PARAMETER;
  }
  // An empty result is refused rather than reported as length 0.
  const uint64_t length = DataResult->Count();
  if (length == 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataResult->LenFileData=[%d]\n", static_cast<int>(length));
    return MV_NTE_INVALID_PARAMETER;
  }
  // A result that does not fit the 32-bit length cannot be handed over.
  if (length > UINT32_MAX) {
    ZLOG(ZLVL_ERROR, "Tamanho do buffer a ser retornado é menor do que o recebido, MaxLenBuffToCopy=[%u] "
         "LenFileData=[%llu]\n", MaxLenBuffToCopy, static_cast<unsigned long long>(length));
    return MV_NTE_BAD_LEN;
  }
  *LenBuffToCopy = static_cast<uint32_t>(length);
  // The length is stored before the buffer checks, so both a size query and a too-small buffer
  // tell the caller how much room is needed.
  if (!BuffToCopy) {
    ZLOG(ZLVL_TRACE, "Retornando apenas o tamanho LenBuffToCopy=[%d]\n", static_cast<int>(*LenBuffToCopy));
    return MV_NTE_OK;
  }
  if (MaxLenBuffToCopy < length) {
    ZLOG(ZLVL_ERROR,
         "Tamanho do buffer a ser retornado é menor do que o recebido, MaxLenBuffToCopy=[%d] LenFileData=[%d]\n",
         static_cast<int>(MaxLenBuffToCopy), static_cast<int>(length));
    return MV_NTE_BAD_LEN;
  }
  if (invert) {
    ZLOG(ZLVL_TRACE, "Invertando Buffer de retorno para LITTLE-ENDIAN\n");
    // invert copies the bytes in reverse order, e.g. 01 02 03 becomes 03 02 01, turning a
    // big-endian result into little-endian.
    QVRP.CopyMemInverseBytes(BuffToCopy, DataResult->FileData, length);
  } else {
    memcpy(BuffToCopy, DataResult->FileData, length);
  }
  return MV_NTE_OK;
}

// ---- handles ----

bool TMVProvider::HasKey(const TMVProviderKey* hProviderKey) {
  // The handle's address is compared and never dereferenced, so a freed or foreign address simply
  // gives false.
  if (!hProviderKey) return false;
  for (uint64_t i = 0; i < ListProvKey.Count(); ++i)
    if (ListProvKey.Get(i) == hProviderKey) return true;
  return false;
}

bool TMVProvider::HasHash(const TMVProviderDataHash* hProviderHash) {
  // IndexOf returns a negative index for an absent address, which gives false like a null handle.
  return hProviderHash && ListProvDataHash.List.IndexOf(hProviderHash) >= 0;
}

uint32_t mvCheckParamExt(TMVProvider* hProvSession, bool checkKey, TMVProviderKey* hProviderKey, bool checkHash,
                         TMVProviderDataHash* hProviderHash) {
  ZTRACE();
  if (!hProvSession) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProvSession=[%p]\n", static_cast<void*>(hProvSession));
    return MV_NTE_INVALID_PARAMETER;
  }
  // A session handle is accepted only when it is mvProvider; key and hash handles are then looked
  // up in that provider's lists.
  if (hProvSession != mvProvider) {
    ZLOG(ZLVL_ERROR, "hProvSession=[%p] não existe na lista de ProvSession\n", static_cast<void*>(hProvSession));
    return MV_ERROR_INVALID_HANDLE;
  }
  // A missing handle and an unknown one are told apart: null gives MV_NTE_INVALID_PARAMETER, and
  // an address not in the list gives MV_ERROR_INVALID_HANDLE.
  if (checkKey) {
    if (!hProviderKey) {
      ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderKey=[%p]\n", static_cast<void*>(hProviderKey));
      return MV_NTE_INVALID_PARAMETER;
    }
    if (!mvProvider->HasKey(hProviderKey)) {
      ZLOG(ZLVL_ERROR, "hProviderKey=[%p] não existe na lista de ListProvKey\n", static_cast<void*>(hProviderKey));
      return MV_ERROR_INVALID_HANDLE;
    }
  }
  if (checkHash) {
    if (!hProviderHash) {
      ZLOG(ZLVL_ERROR, "Parametro invalido, hProviderHash=[%p]\n", static_cast<void*>(hProviderHash));
      return MV_NTE_INVALID_PARAMETER;
    }
    if (!mvProvider->HasHash(hProviderHash)) {
      ZLOG(ZLVL_ERROR, "hProviderHash=[%p] não existe na lista de ListProvDataHash\n",
           static_cast<void*>(hProviderHash));
      return MV_ERROR_INVALID_HANDLE;
    }
  }
  return MV_NTE_OK;
}

// The short forms fix which handles are checked; the hash form always checks the key too.
uint32_t mvCheckParamExt(TMVProvider* hProvSession) { return mvCheckParamExt(hProvSession, false, nullptr, false, nullptr); }

uint32_t mvCheckParamExt(TMVProvider* hProvSession, TMVProviderKey* hProviderKey) {
  return mvCheckParamExt(hProvSession, true, hProviderKey, false, nullptr);
}

uint32_t mvCheckParamExt(TMVProvider* hProvSession, TMVProviderKey* hProviderKey, TMVProviderDataHash* hProviderHash) {
  return mvCheckParamExt(hProvSession, true, hProviderKey, true, hProviderHash);
}

uint32_t mvGetProvSessionFromKey(TMVProvider** hProvSessionResult, TMVProviderKey* hProviderKey) {
  ZTRACE();
  if (!hProvSessionResult || !mvProvider) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, hProvSessionResult=[%p] mvProvider=[%p]\n",
         static_cast<void*>(hProvSessionResult), static_cast<void*>(mvProvider));
    return MV_NTE_INVALID_PARAMETER;
  }
  // HasKey returns false for null, so a null key is reported as an invalid handle rather than a
  // bad parameter; only a listed key is dereferenced for its session.
  if (!mvProvider->HasKey(hProviderKey)) {
    ZLOG(ZLVL_ERROR, "hProviderKey=[%p] não existe na lista de ListProvKey\n", static_cast<void*>(hProviderKey));
    return MV_ERROR_INVALID_HANDLE;
  }
  *hProvSessionResult = hProviderKey->hProvSession;
  return MV_NTE_OK;
}
