// The stored-token reader of a key: before a private-key operation, an unexpired access token that
// another process obtained for the key's certificate is loaded into the client root's connection.
#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

uint32_t TMVProviderKey::VerifyLogin_LoadLocalToken(TZeltaCertificate* certificate) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  if (!mvClient) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
    return 0;
  }
  // Whatever happens below, no token of an earlier operation stays in use.
  mvClient->Conex.TokenSign.HasToken = 0;
  if (KeyType != 1 || !certificate) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, KeyType=[%d], certificate=[%p]\n", static_cast<int>(KeyType),
         static_cast<void*>(certificate));
    return 0;
  }
  mvClient->Conex.LoadSessionToken(certificate);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, 0);
  return 0;
}
