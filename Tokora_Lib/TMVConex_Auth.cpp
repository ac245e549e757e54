// The authorisation requests of the provider connection:
//   Request_TokenAuthentication  the computer's identity exchanged for the authorisation token
//   Request_TokenSocket          a device code for one certificate (the provider notifies the phone)
//   Request_TokenSign            the approval polling; an approval fills TokenSign and the token store
// Tokens and device codes are secrets: log lines show their length only.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "TMVConex.h"
#include "TMVConexLimits.h"
#include "TMVConex_Internal.h"
#include "TMVIdentify.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaThread.h"

namespace {

enum : uint64_t {
  kCancelCheckMS = 5,     // how long the polling loop sleeps between two looks at the cancel flag
  kPendingExtraMS = 500,  // added to the interval after a poll that found the approval pending
};

// Provider approval states.
enum : int { STATUS_AUTH_EXPIRED = 1, STATUS_AUTH_REJECTED = 2, STATUS_AUTH_APPROVED = 3, STATUS_AUTH_DISABLED = 4 };

// A text member of a document into output (emptied first); false when the member is missing or null.
bool CopyValue(TZeltaJSON* document, const char* name, TZeltaMemory* output) {
  output->Clear();
  const char* value = TMVConex_MemberText(document, 0, name);
  if (!value) return false;
  output->Add(value);
  return true;
}

// The access token's lifetime from "expiresInSeconds" truncated to whole seconds: absent, null,
// not a number or not above zero gives the default; more than maximum gives maximum.
int32_t LifetimeSeconds(const char* text, int32_t maximum) {
  const int32_t fallback = MV_DEFAULT_TOKEN_LIFETIME < maximum ? MV_DEFAULT_TOKEN_LIFETIME : maximum;
  if (text == nullptr) return fallback;
  TZeltaRotPadroes& rp = QVRP;
  float seconds = rp.ToFloat(text);
  if (std::isnan(seconds) || seconds < 1.0f) {
    ZLOG(ZLVL_ERROR, "expiresInSeconds invalido=[%.40s], usando=[%d]\n", text, static_cast<int>(fallback));
    return fallback;
  }
  if (seconds >= static_cast<float>(maximum)) {
    if (seconds > static_cast<float>(maximum))
      ZLOG(ZLVL_ERROR, "expiresInSeconds acima do maximo=[%.40s], usando=[%d]\n", text, static_cast<int>(maximum));
    return maximum;
  }
  return static_cast<int32_t>(seconds);
}

// "pollingInterval" in seconds; outside 0..MV_MAX_POLLING_INTERVAL the default.
uint64_t PollingIntervalSeconds(const char* text) {
  if (text == nullptr) return MV_DEFAULT_POLLING_INTERVAL;
  TZeltaRotPadroes& rp = QVRP;
  int32_t seconds = rp.ToInt(text);
  if (seconds < 0 || seconds > MV_MAX_POLLING_INTERVAL) {
    ZLOG(ZLVL_ERROR, "pollingInterval fora do limite=[%.40s], usando=[%d]\n", text,
         static_cast<int>(MV_DEFAULT_POLLING_INTERVAL));
    return MV_DEFAULT_POLLING_INTERVAL;
  }
  return static_cast<uint64_t>(seconds);
}

// A token the provider handed over, checked against the largest a header may carry.
bool TokenFits(const TZeltaMemory& token, const char* what) {
  if (token.Count() <= MV_MAX_TOKEN_BYTES) return true;
  ZLOG(ZLVL_ERROR, "%s acima do limite, recusado, tamanho=[%llu] limite=[%llu]\n", what,
       static_cast<unsigned long long>(token.Count()), static_cast<unsigned long long>(MV_MAX_TOKEN_BYTES));
  return false;
}

// Milliseconds from the start of one poll to the next.
uint64_t PollPeriodMS(uint64_t pollingInterval, int status) {
  const uint64_t largest = (UINT64_MAX - kPendingExtraMS) / 1000u;
  uint64_t period = (pollingInterval > largest ? largest : pollingInterval) * 1000u;
  return status == 0 ? period + kPendingExtraMS : period;
}

}  // namespace

bool TMVConex::Request_TokenAuthentication(TMVIdentify* identity) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  Request_Clear();
  TokenAuthentic.Clear();
  if (!identity) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvIdentify=[%p]\n", static_cast<void*>(identity));
    return false;
  }
  TModAppConfig* config = TMVConex_Config("Request_TokenAuthentication");
  if (!config) return false;
  TZeltaMemory dna;
  if (!TMVConex_IdentityHex(identity, &dna)) {
    ZLOG(ZLVL_ERROR, "Identidade do computador nao calculada, mvIdentify=[%p]\n", static_cast<void*>(identity));
    return false;
  }
  TZeltaJSON dataSend;
  if (!dataSend.Add("dna", dna.Text()) || !dataSend.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha no EncodeJSON do dataSend\n");
    return false;
  }
  TokenAuthentic.msgReturn.Clear();
  bool result = false;
  ConexHTTP.MaxReplyBytes = MV_MAX_ANSWER_TOKEN;
  if (!ConexHTTP.Request(true, config->URL_GetTokenAuthentic.Text(), &dataSend, &TokenAuthentic.msgReturn, nullptr,
                         CAFile())) {
    ZLOG(ZLVL_ERROR, "Falha no request do 'URL_GetTokenAuthentic'\n");
  } else if (!Request_CheckReturn(&TokenAuthentic.msgReturn, nullptr)) {
    ZLOG(ZLVL_ERROR, "Falha no Request_CheckReturn do 'URL_GetTokenAuthentic'\n");
  } else if (!CopyValue(&TokenAuthentic.msgReturn, "content", &TokenAuthentic.TokenValue) ||
             TokenAuthentic.TokenValue.Count() == 0) {
    // A success that carries no token would open no service.
    ZLOG(ZLVL_ERROR, "Token de autenticacao vazio na resposta do 'URL_GetTokenAuthentic'\n");
    TokenAuthentic.Clear();
  } else if (!TokenFits(TokenAuthentic.TokenValue, "Token de autenticacao")) {
    TokenAuthentic.Clear();
  } else {
    TokenAuthentic.HasToken = 1;
    ZLOG(ZLVL_INFO, "Token de autenticacao recebido, tamanho=[%llu]\n",
         static_cast<unsigned long long>(TokenAuthentic.TokenValue.Count()));
    result = Request_CheckTokenCode(true, false, false);
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TMVConex::Request_TokenSocket(TMVProviderKey* key, TMVIdentify* identity, TZeltaCertificate* certificate) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  // Sets the request up, the cancel flag included: a close of the window from here on is kept.
  Request_Clear();
  TokenSocket.Clear();
  bool hasJSON = identity && identity->QRCode_JSON.DataJSON.Count() > 0;
  bool hasSerial = certificate && certificate->SerialNumber.Count() > 0;
  if (!identity || !certificate || !hasJSON || !hasSerial) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, mvIdentify=[%p], certificate=[%p] ValueJSON=[%p] SerialNumber=[%p]\n",
         static_cast<void*>(identity), static_cast<void*>(certificate),
         hasJSON ? static_cast<void*>(identity->QRCode_JSON.DataJSON.FileData) : nullptr,
         hasSerial ? static_cast<void*>(certificate->SerialNumber.FileData) : nullptr);
    return false;
  }
  TModAppConfig* config = TMVConex_Config("Request_TokenSocket");
  if (!config) return false;
  TZeltaMemory dna;
  TMVConex_IdentityHex(identity, &dna);
  TZeltaJSON dataSend;
  const char* applicationName = "Not Defined";
  if (key) {
    // The window title is outside text: every unusual byte goes escaped.
    dataSend.UseScapeUnicode = 1;
    applicationName = key->ProcessControl.ParentGetTitle();
  }
  if (!dataSend.Add("applicationName", applicationName) || !dataSend.Add("dna", dna.Text()) ||
      !dataSend.Add("serialNumber", certificate->SerialNumber.Text()) || !dataSend.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha no EncodeJSON do dataSend\n");
    return false;
  }
  TokenSocket.msgReturn.Clear();
  TokenSocket.dataContent.Clear();
  ConexHTTP.MaxReplyBytes = MV_MAX_ANSWER_TOKEN;
  if (!ConexHTTP.Request(true, config->URL_GetDeviceCode.Text(), &dataSend, &TokenSocket.msgReturn, nullptr,
                         CAFile())) {
    ZLOG(ZLVL_ERROR, "Falha no request do 'URL_GetTokenSocket'\n");
    CopyValue(&TokenSocket.msgReturn, "error", &TokenSocket.ErrorText);
    ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, 0);
    return false;
  }
  if (!Request_CheckReturn(&TokenSocket.msgReturn, &TokenSocket.dataContent)) {
    CopyValue(&TokenSocket.msgReturn, "error", &TokenSocket.ErrorText);
    ZLOG(ZLVL_ERROR, "Falha no Request_CheckReturn do 'URL_GetTokenSocket'\n");
    ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, 0);
    return false;
  }
  if (!CopyValue(&TokenSocket.dataContent, "code", &TokenSocket.TokenValue) || TokenSocket.TokenValue.Count() == 0) {
    // Without a code there is nothing the phone's answer could be polled by.
    ZLOG(ZLVL_ERROR, "Code vazio na resposta do 'URL_GetTokenSocket'\n");
    TokenSocket.Clear();
    ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, 0);
    return false;
  }
  if (!TokenFits(TokenSocket.TokenValue, "Code do 'URL_GetTokenSocket'")) {
    TokenSocket.Clear();
    ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, 0);
    return false;
  }
  CopyValue(&TokenSocket.dataContent, "expiresIn", &TokenSocket.ExpiresIn);
  // A negative interval read as unsigned, or a huge one, would let the approval window run out
  // between two polls.
  TokenSocket.PollingInterval =
      PollingIntervalSeconds(TMVConex_MemberText(&TokenSocket.dataContent, 0, "pollingInterval"));
  TokenSocket.HasToken = 1;
  TokenSocket.Certificate = certificate;
  TokenSocket.TimerToken.SetStart();
  ZLOG(ZLVL_INFO, "Code recebido, tamanho=[%llu] expiresIn=[%s] pollingInterval=[%llu] SerialNumber=[%s]\n",
       static_cast<unsigned long long>(TokenSocket.TokenValue.Count()), TokenSocket.ExpiresIn.Text(),
       static_cast<unsigned long long>(TokenSocket.PollingInterval), certificate->SerialNumber.Text());
  bool result = Request_CheckTokenCode(false, true, false);
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

bool TMVConex::Request_TokenSign(TMVProviderKey* key, TMVIdentify* identity, TQVError* result) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  if (!key || !identity || !result) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, SetProviderKey=[%p], mvIdentify=[%p] resultRequest=[%p]\n",
         static_cast<void*>(key), static_cast<void*>(identity), static_cast<void*>(result));
    return false;
  }
  // The cancel flag stays as it is: the window may have closed before this worker started.
  ClearFailure();
  if (!Request_CheckTokenCode(false, true, false)) {
    ZLOG(ZLVL_ERROR, "Falha ao verificar o TokenSign\n");
    return false;
  }
  TModAppConfig* config = TMVConex_Config("Request_TokenSign");
  if (!config) return false;
  TZeltaJSON dataSend;
  if (!dataSend.Add("code", TokenSocket.TokenValue.Text()) || !dataSend.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha no EncodeJSON do dataSend\n");
    return false;
  }

  bool lastPollPassed = false;
  int status = 0;
  bool pollDue = true;
  TZeltaTimeOut pollTimer;
  // A stop asked of the polling thread ends the polling as the window's close does.
  while (IsUserCloseWindow.load() == 0 && !TZeltaThread::CurrentStopRequested()) {
    if (!pollDue) {
      uint64_t period = PollPeriodMS(TokenSocket.PollingInterval, status);
      uint64_t elapsed = pollTimer.WhatTimeMS();
      if (elapsed < period) {
        uint64_t left = period - elapsed;
        QVRP.Delay_Ms(left < kCancelCheckMS ? left : kCancelCheckMS);
        continue;
      }
    }
    pollDue = false;
    pollTimer.SetStart();
    TokenSign.msgReturn.Clear();
    TokenSign.dataContent.Clear();
    status = 0;
    lastPollPassed = false;
    ConexHTTP.MaxReplyBytes = MV_MAX_ANSWER_TOKEN;
    if (!ConexHTTP.Request(true, config->URL_GetStatusAuth.Text(), &dataSend, &TokenSign.msgReturn, nullptr,
                           CAFile())) {
      ZLOG(ZLVL_ERROR, "Falha no request do 'URL_GetStatusAuth'\n");
    } else if (!Request_CheckReturn(&TokenSign.msgReturn, &TokenSign.dataContent)) {
      ZLOG(ZLVL_ERROR, "Falha no Request_CheckReturn do 'URL_GetStatusAuth'\n");
    } else {
      lastPollPassed = true;
      status = TokenSign.dataContent.GetValue_Int("status");
    }
    if (status != 0) break;
  }

  if (status != 0 && IsUserCloseWindow.load() == 0) {
    switch (status) {
      case STATUS_AUTH_EXPIRED:
        ZLOG(ZLVL_INFO,
             "A solicitação não foi confirmada ou rejeitada a tempo ou o tempo do code informado expirou.\n");
        *result = QVERR_REFUSED_OR_EXPIRED;
        break;
      case STATUS_AUTH_REJECTED:
        ZLOG(ZLVL_INFO, "A solicitação foi rejeitada pelo cliente.\n");
        *result = QVERR_REFUSED_OR_EXPIRED;
        break;
      case STATUS_AUTH_APPROVED:
        ZLOG(ZLVL_INFO, "A solicitação foi aprovada pelo cliente.\n");
        CopyValue(&TokenSign.dataContent, "accessToken", &TokenSign.TokenValue);
        CopyValue(&TokenSign.dataContent, "expiresIn", &TokenSign.ExpiresIn);
        TokenSign.ExpiresInSeconds = LifetimeSeconds(
            TMVConex_MemberText(&TokenSign.dataContent, 0, "expiresInSeconds"), TokenMaxLifetime());
        TokenSign.HasToken = 1;
        if (!TokenFits(TokenSign.TokenValue, "Token de acesso")) {
          TokenSign.Clear();
          *result = QVERR_FAILURE;
        } else if (SaveSessionToken()) {
          // Other processes sign with the stored token only: an approval they cannot see is no approval.
          *result = QVERR_SUCCESS;
        } else {
          ZLOG(ZLVL_ERROR, "Falha ao gravar o token aprovado, aprovacao descartada\n");
          TokenSign.Clear();
          *result = QVERR_FAILURE;
        }
        break;
      case STATUS_AUTH_DISABLED:
        ZLOG(ZLVL_INFO, "O certificado do cliente está desabilitado e não pode ser usado.\n");
        *result = QVERR_FAILURE;
        break;
      default:
        ZLOG(ZLVL_ERROR, "Recebemos do servidor um valor não tratado, StatusAuth=[%d]\n", status);
        *result = QVERR_FAILURE;
        break;
    }
  } else if (IsUserCloseWindow.load() != 0) {
    ZLOG(ZLVL_INFO, "Polling cancelado pelo usuario, StatusAuth=[%d]\n", status);
  }
  ZLOG(ZLVL_TRACE, "</%s result=[%d] resultRequest=[%d]>\n", __func__, lastPollPassed ? 1 : 0,
       static_cast<int>(*result));
  return lastPollPassed;
}
