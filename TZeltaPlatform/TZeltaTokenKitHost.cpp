// The extension host: driver, tokens from stored configurations, sessions and the request path.
#include "TZeltaTokenKitHost.h"

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"

// Only the factory is stored. The driver is not made until the first token request whose stored
// configuration loads.
TZeltaTKExtensionHost::TZeltaTKExtensionHost(DriverFactory factory) : factory_(factory) {}

TZeltaTKExtensionHost::~TZeltaTKExtensionHost() {
  // The lock keeps a request from adding a token while the table is being torn down. Tokens are
  // terminated through the driver while the driver is still alive, and the driver is released
  // last.
  std::lock_guard<std::mutex> guard(lock_);
  for (TZeltaTKToken* token : tokens_) {
    if (driver_) driver_->TerminateToken(token);
    token->Release();
  }
  tokens_.clear();
  if (driver_) driver_->Release();
  driver_ = nullptr;
}

TZeltaTKToken* TZeltaTKExtensionHost::TokenForInstance(const char* instanceID, TZeltaTKError* error) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!instanceID || !*instanceID) {
    if (error) error->Set(ZTK_ERROR_BAD_PARAMETER, "No instance id");
    return nullptr;
  }
  // A cached token is returned without reloading its configuration. The first successful request
  // for an instance decides what that instance's token is.
  for (TZeltaTKToken* token : tokens_)
    if (token->InstanceID() == instanceID) return token;

  TZeltaTokenConfiguration stored;
  TZeltaTokenConfigStatus status = TZeltaTokenConfiguration::Load(instanceID, &stored);
  if (status != ZTOKENCFG_OK) {
    ZLOG(ZLVL_ERROR, "Configuracao do token indisponivel, instanceID=[%s] status=[%d]\n", instanceID,
         static_cast<int>(status));
    if (error) error->Set(ZTK_ERROR_TOKEN_NOT_FOUND, "Token not found");
    return nullptr;
  }
  // The driver is created lazily, and only once a configuration has loaded. If the factory returns
  // null, the next request tries the factory again.
  if (!driver_ && factory_) driver_ = factory_();
  if (!driver_) {
    ZLOG(ZLVL_ERROR, "Falha ao criar o driver do token\n");
    if (error) error->Set(ZTK_ERROR_TOKEN_NOT_FOUND, "Token driver not available");
    return nullptr;
  }
  TZeltaTKTokenConfigurationView configuration;
  configuration.InstanceID = stored.InstanceID;
  configuration.KeychainItems = stored.KeychainItems;
  TZeltaTKError driverError;
  TZeltaTKToken* token = driver_->TokenForConfiguration(&configuration, &driverError);
  if (!token) {
    if (error) {
      // A specific error set by the driver is passed on unchanged. Only a driver that fails
      // silently gets the generic TokenNotFound. A failed instance is not cached, so a later
      // request retries it.
      if (driverError.IsSet())
        *error = driverError;
      else
        error->Set(ZTK_ERROR_TOKEN_NOT_FOUND, "Token not found");
    }
    return nullptr;
  }
  // The key items are loaded into the token before it is cached. This is what lets SignData's
  // KeyForObjectID find keys for every session of this token.
  token->KeychainContents().Fill(configuration.KeychainItems);
  tokens_.push_back(token);
  return token;
}

TZeltaTKTokenSession* TZeltaTKExtensionHost::OpenSession(const char* instanceID, TZeltaTKError* error) {
  // Does not take the lock itself; TokenForInstance takes and releases it.
  TZeltaTKToken* token = TokenForInstance(instanceID, error);
  if (!token) return nullptr;
  TZeltaTKError tokenError;
  TZeltaTKTokenSession* session = token->CreateSession(&tokenError);
  // The error is written only on failure. A session-specific error is preferred over the generic
  // Communication error.
  if (!session && error) {
    if (tokenError.IsSet())
      *error = tokenError;
    else
      error->Set(ZTK_ERROR_COMMUNICATION, "Session not created");
  }
  return session;
}

void TZeltaTKExtensionHost::CloseSession(TZeltaTKTokenSession* session) {
  if (!session) return;
  // A session without a token is released without termination.
  if (TZeltaTKToken* token = session->Token()) token->TerminateSession(session);
  session->Release();
}

bool TZeltaTKExtensionHost::SupportsOperation(TZeltaTKTokenSession* session, TZeltaTKTokenOperation operation,
                                              const char* keyObjectID, TZeltaSecKeyAlgorithm algorithm) {
  if (!session) return false;
  TZeltaTKTokenKeyAlgorithm keyAlgorithm(algorithm);
  return session->SupportsOperation(operation, keyObjectID, &keyAlgorithm);
}

bool TZeltaTKExtensionHost::SignData(TZeltaTKTokenSession* session, const char* keyObjectID,
                                     TZeltaSecKeyAlgorithm algorithm, const TZeltaMemory* dataToSign,
                                     TZeltaMemory* signature, TZeltaTKError* error) {
  TZeltaTKError local;
  // reported is never null, so every later step can set an error even when the caller passed none.
  TZeltaTKError* reported = error ? error : &local;
  if (!session || !session->Token() || !dataToSign || !signature) {
    reported->Set(ZTK_ERROR_BAD_PARAMETER, "Invalid request");
    return false;
  }
  // keyObjectID is passed on as given, including null. KeyForObjectID sets reported when it finds
  // no key, so this path adds no error of its own.
  const TZeltaTokenKeychainItem* key = session->Token()->KeychainContents().KeyForObjectID(keyObjectID, reported);
  if (!key) {
    ZLOG(ZLVL_ERROR, "Chave nao existe no token, keyObjectID=[%s]\n", keyObjectID ? keyObjectID : "");
    return false;
  }
  if (!key->CanSign) {
    reported->Set(ZTK_ERROR_NOT_IMPLEMENTED, "The key cannot sign");
    return false;
  }
  TZeltaTKTokenKeyAlgorithm keyAlgorithm(algorithm);
  // The key item's CanSign flag and the session's own answer are both checked before the session
  // is asked to sign.
  if (!session->SupportsOperation(ZTK_OPERATION_SIGN_DATA, keyObjectID, &keyAlgorithm)) {
    reported->Set(ZTK_ERROR_NOT_IMPLEMENTED, "Algorithm not supported");
    return false;
  }
  // The caller's buffer is cleared only after every check has passed, so a refused request leaves
  // it as it was.
  signature->Clear();
  return session->SignData(dataToSign, keyObjectID, &keyAlgorithm, signature, reported);
}
