// TokenDriver and Token.
#include "TokenDriver.h"

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TokenSession.h"

// Defined here; the driver's entry points take it and hold it for the whole call.
std::mutex TokenProcessLock;

TZeltaTKTokenDriver* TokenDriver::Create() { return new TokenDriver(); }

TZeltaTKToken* TokenDriver::TokenForConfiguration(const TZeltaTKTokenConfigurationView* configuration,
                                                  TZeltaTKError* error) {
  // Held across token creation, so two configurations are never turned into tokens at the same
  // time.
  std::lock_guard<std::mutex> guard(TokenProcessLock);
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  if (!configuration) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, configuration=[%p]\n", static_cast<const void*>(configuration));
    return nullptr;
  }
  // The data object is bytes: shown as hex.
  TZeltaMemory data;
  // An empty data object leaves the text empty, and the log line shows [].
  if (!configuration->ConfigurationData.empty())
    data.AddToHexAscii(configuration->ConfigurationData.data(), configuration->ConfigurationData.size(), 0, false);
  ZLOG(ZLVL_INFO, "configuration.instanceID.......:[%s]\n", configuration->InstanceID.c_str());
  ZLOG(ZLVL_INFO, "configuration.configurationData:[%s]\n", data.Text());
  // Null when the base initialiser fails; it is passed straight back to the caller.
  Token* token = Token::InitWithTokenDriver(this, configuration->InstanceID.c_str());
  ZLOG(ZLVL_TRACE, "</%s token=[%p]>\n", __func__, static_cast<void*>(token));
  return token;
}

void TokenDriver::TerminateToken(TZeltaTKToken* token) {
  // Only the log line runs under the lock; the token itself is not released here.
  std::lock_guard<std::mutex> guard(TokenProcessLock);
  ZLOG(ZLVL_INFO, "<%s token=[%p]>\n", __func__, static_cast<void*>(token));
}

Token* Token::InitWithTokenDriver(TZeltaTKTokenDriver* tokenDriver, const char* instanceID) {
  Token* token = new Token();
  // Qualified, so the base class initialiser runs and not this static of the same name.
  bool initialised = token->TZeltaTKToken::InitWithTokenDriver(tokenDriver, instanceID);
  ZLOG(ZLVL_INFO, "initWithTokenDriver: token=[%p] result=[%d]\n", static_cast<void*>(token), initialised ? 1 : 0);
  if (!initialised) {
    // A token whose initialiser failed is handed back through Release before null is returned.
    token->Release();
    return nullptr;
  }
  return token;
}

// The error argument is not used; the new session comes from TokenSession::InitWithToken.
TZeltaTKTokenSession* Token::CreateSession(TZeltaTKError* error) { return TokenSession::InitWithToken(this); }

void Token::TerminateSession(TZeltaTKTokenSession* session) {
  ZLOG(ZLVL_INFO, "<%s session=[%p]>\n", __func__, static_cast<void*>(session));
}
