// TMVProviderKey: construction and destruction of the key object.
#include "TMVProviderKey.h"

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

TMVProviderKey::TMVProviderKey()
    : KeyType(0),
      CertificateKey(nullptr),
      hProvSession(nullptr),
      KeyMode(1),
      KeyPadding(TKP_PAD_PKCS1),
      KeyPaddingPKCS1Type(1),
      KeyAlgID(0xA400),
      dwLegacyKeySpec(0) {}

TMVProviderKey::~TMVProviderKey() {
  ZTRACE();
  // The last operation holds the block and signature of a request: emptied before the members go.
  LastDataEncryptDecrypt.Clear();
}
