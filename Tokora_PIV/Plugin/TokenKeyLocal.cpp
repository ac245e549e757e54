// OpenKeyLocal.
#include "TokenKeyLocal.h"

#include "TMVProvider.h"
#include "TZeltaDebug.h"

// Opens the key named by strKeyObjectID in the given provider session into *RetProviderKey. Any
// null argument is refused before the provider is called.
bool OpenKeyLocal(const char* strKeyObjectID, TMVProvider* hProvSessionLocal, TMVProviderKey** RetProviderKey) {
  if (!strKeyObjectID || !RetProviderKey || !hProvSessionLocal) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, strKeyObjectID=[%p] RetProviderKey=[%p] hProvSessionLocal=[%p]\n",
         static_cast<const void*>(strKeyObjectID), static_cast<void*>(RetProviderKey),
         static_cast<void*>(hProvSessionLocal));
    return false;
  }
  ZLOG(ZLVL_INFO, "Searching strKeyObjectID=[%s] RetProviderKey=[%p]\n", strKeyObjectID,
       static_cast<void*>(RetProviderKey));
  // The provider's result is turned into the returned bool by mvConvResultNTE; the two zero
  // arguments are passed as they are.
  return mvConvResultNTE(hProvSessionLocal->OpenKey(RetProviderKey, strKeyObjectID, 0, 0));
}
