// TMVListProviderKey: the keys a provider session opened. A key handle is valid while its key is
// in the list; the list destroys what it still holds when cleared.
#include <new>

#include "TMVProviderKey.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// Starts empty; keys come only through Add or AddNewKey.
TMVListProviderKey::TMVListProviderKey() {}

// Destroying the list destroys every key it still holds, so handles taken from it end with it.
TMVListProviderKey::~TMVListProviderKey() { Clear(); }

bool TMVListProviderKey::Add(TMVProviderKey* key) {
  ZTRACE();
  if (key == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, key=[%p]\n", static_cast<void*>(key));
    return false;
  }
  return List.Add(key);
}

TMVProviderKey* TMVListProviderKey::AddNewKey() {
  ZTRACE();
  // A failed allocation yields null rather than an exception; a key that cannot be listed is
  // destroyed again, so the caller gets a listed key or null.
  TMVProviderKey* newKey = new (std::nothrow) TMVProviderKey();
  if (newKey == nullptr) return nullptr;
  if (!List.Add(newKey)) {
    ZLOG(ZLVL_ERROR, "Falha ao adicionar newKey=[%p]\n", static_cast<void*>(newKey));
    delete newKey;
    return nullptr;
  }
  return newKey;
}

TMVProviderKey* TMVListProviderKey::AddNewKey(TZeltaCertificate* certificate) {
  ZTRACE();
  // A null certificate fails like a failed allocation, so a returned key always carries a
  // certificate and KeyType 1.
  TMVProviderKey* newKey = certificate != nullptr ? AddNewKey() : nullptr;
  if (newKey == nullptr) {
    ZLOG(ZLVL_ERROR, "Falha ao criar nova chave para carregar o Certificate\n");
    return nullptr;
  }
  newKey->KeyType = 1;
  newKey->CertificateKey = certificate;
  ZLOG(ZLVL_INFO, "Adicionando uma Chave com KeyType=[%d]\n", static_cast<int>(newKey->KeyType));
  return newKey;
}

bool TMVListProviderKey::Delete(TMVProviderKey* key) {
  ZTRACE();
  if (key == nullptr) return false;
  // Only takes the key out of the list; the caller destroys the object afterwards, as
  // TMVProvider::FreeKey does.
  return List.Delete(static_cast<void*>(key));
}

TMVProviderKey* TMVListProviderKey::Get(uint64_t index) { return static_cast<TMVProviderKey*>(List.GetItem(index)); }

uint64_t TMVListProviderKey::Count() { return List.Count(); }

bool TMVListProviderKey::Clear() {
  ZTRACE();
  // The loop destroys the keys; only then is the list emptied.
  for (uint64_t i = 0; i < List.Count(); ++i) delete Get(i);
  List.Clear(false);
  return true;
}
