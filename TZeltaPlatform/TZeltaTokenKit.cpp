// The token framework's base classes: keychain contents lookups, token and session initialisers.
#include "TZeltaTokenKit.h"

#include "TZeltaDebug.h"

// Linear search returning the first item matching both kind and object id. A null objectID is
// reported as not found, and error is filled only when given.
const TZeltaTokenKeychainItem* TZeltaTKTokenKeychainContents::Find(uint8_t kind, const char* objectID,
                                                                   TZeltaTKError* error) const {
  if (objectID) {
    for (const TZeltaTokenKeychainItem& item : items_)
      if (item.Kind == kind && item.ObjectID == objectID) return &item;
  }
  if (error) error->Set(ZTK_ERROR_OBJECT_NOT_FOUND, "Object not found");
  return nullptr;
}

const TZeltaTokenKeychainItem* TZeltaTKTokenKeychainContents::KeyForObjectID(const char* objectID,
                                                                             TZeltaTKError* error) const {
  return Find(ZTOKEN_ITEM_KEY, objectID, error);
}

const TZeltaTokenKeychainItem* TZeltaTKTokenKeychainContents::CertificateForObjectID(const char* objectID,
                                                                                     TZeltaTKError* error) const {
  return Find(ZTOKEN_ITEM_CERTIFICATE, objectID, error);
}

bool TZeltaTKToken::InitWithTokenDriver(TZeltaTKTokenDriver* tokenDriver, const char* instanceID) {
  // A second initialisation is refused once a driver is set, so the earlier retained driver is
  // neither replaced nor leaked.
  if (!tokenDriver || !instanceID || !*instanceID || tokenDriver_) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, tokenDriver=[%p] instanceID=[%p]\n", static_cast<void*>(tokenDriver),
         static_cast<const void*>(instanceID));
    return false;
  }
  tokenDriver->Retain();
  tokenDriver_ = tokenDriver;
  instanceID_ = instanceID;
  return true;
}

TZeltaTKToken::~TZeltaTKToken() {
  // Balances the Retain in InitWithTokenDriver; a token never initialised holds no driver.
  if (tokenDriver_) tokenDriver_->Release();
}

bool TZeltaTKTokenSession::InitWithToken(TZeltaTKToken* token) {
  // Refused when a token is already set, like the token's own initialiser. The token is retained
  // until the destructor releases it.
  if (!token || token_) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, token=[%p]\n", static_cast<void*>(token));
    return false;
  }
  token->Retain();
  token_ = token;
  return true;
}

TZeltaTKTokenSession::~TZeltaTKTokenSession() {
  if (token_) token_->Release();
}
