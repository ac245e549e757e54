// The "PUSH" engine: certificate, device-approval code, approval polling on the request thread,
// bounded by the time the user has to answer.
#include "TokoraAuxPush.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ROvuraVovozav.h"
#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

// The provider's answer for a certificate that can no longer sign (UTF-8, as it arrives).
const char kRevokedText[] = "O certificado está revogado ou fora da validade.";

const uint64_t kDefaultTimeLimitMS = 180000;
const uint64_t kDefaultStartLimitMS = 3000;
// A provider request is bounded (5 s); this leaves room for the last one and the token store.
const uint64_t kDefaultEndLimitMS = 60000;
const uint64_t kWaitStepMS = 1;
const uint64_t kProgressEveryMS = 10000;

void* thStart_Request_TokenSign_Thread(void* param) {
  static_cast<TAuxRequestPin*>(param)->Request_TokenSign_Thread();
  return nullptr;
}

// "expiresIn" of the device code as whole seconds; 0 when it is missing or not a positive number.
uint32_t ParseSeconds(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  double value = strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(value >= 1)) return 0;
  return value >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(value);
}

}  // namespace

TAuxRequestPin::TAuxRequestPin(ROvuraVovozav* client)
    : TimeLimitMS(kDefaultTimeLimitMS),
      StartLimitMS(kDefaultStartLimitMS),
      EndLimitMS(kDefaultEndLimitMS),
      DoneRequest(0),
      RequestStarted(0),
      resultRequest(QVERR_FAILURE),
      Client(client),
      Key(nullptr),
      RequestRunning(0),
      CodeSeconds(0),
      OnDone(nullptr),
      OnDoneContext(nullptr) {}

TAuxRequestPin::~TAuxRequestPin() {
  // The steps' owner stops the request thread; this only covers an early exit of the caller.
  if (RequestRunning) StopRequest();
}

bool TAuxRequestPin::WaitFlag(const std::atomic<uint8_t>& flag, uint64_t limitMS) {
  TZeltaTimeOut timer;
  timer.SetStart();
  while (flag.load() == 0) {
    if (timer.Overflow(limitMS)) return false;
    QVRP.Delay_Ms(kWaitStepMS);
  }
  return true;
}

void TAuxRequestPin::SetOnDone(TAuxRequestDone hook, void* context) {
  OnDoneContext.store(context);
  OnDone.store(hook);
}

uint64_t TAuxRequestPin::AnswerLimitMS() const {
  const uint64_t codeMS = static_cast<uint64_t>(CodeSeconds) * 1000u;
  return CodeSeconds > 0 && codeMS < TimeLimitMS ? codeMS : TimeLimitMS;
}

uint32_t TAuxRequestPin::AnswerSeconds() const {
  const uint64_t seconds = (AnswerLimitMS() + 999u) / 1000u;
  return seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds);
}

void TAuxRequestPin::StopRequest() {
  ZTRACE();
  // What the window's close does: the polling sees the flag and ends.
  if (Client) Client->Conex.IsUserCloseWindow.store(1);
  RequestThread.Stop();
  if (!RequestRunning) return;
  if (!WaitFlag(DoneRequest, EndLimitMS))
    ZLOG(ZLVL_ERROR, "Request_TokenSign_Thread nao terminou, EndLimitMS=[%llu]\n",
         static_cast<unsigned long long>(EndLimitMS));
  else
    RequestRunning = 0;
}

TQVError TAuxRequestPin::RequestCode(TMVProviderKey* providerKey, const char* CertificateSN,
                                     TZeltaCertificate* CertificateKey) {
  ZTRACE();
  resultRequest.store(QVERR_FAILURE);
  if (!Client || !providerKey || (!CertificateSN && !CertificateKey)) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CertificateKey=[%p] CertificateSN=[%p]\n", static_cast<void*>(CertificateKey),
         static_cast<const void*>(CertificateSN));
    return QVERR_FAILURE;
  }
  TZeltaCertificate* certificate = CertificateKey;
  if (!certificate) {
    if (!Client->Load_CertStore()) ZLOG(ZLVL_ERROR, "Falha naq mvClient->Load_CertStore()\n");
    certificate = Client->ListCertStore.Search(nullptr, nullptr, 0, 0, CertificateSN, nullptr);
    if (!certificate) {
      ZLOG(ZLVL_ERROR, "Falha ao encontrar CertificateKey, CertificateSN=[%s]\n", CertificateSN);
      return QVERR_FAILURE;
    }
  }
  DoneRequest.store(0);
  RequestStarted.store(0);
  Key = providerKey;

  TMVConex& conex = Client->Conex;
  if (!conex.Request_TokenSocket(providerKey, &Client->Identify, certificate)) {
    if (conex.TokenSocket.ErrorText.Count() > 0) {
      ZLOG(ZLVL_ERROR, "Servidor retorno um erro ServerError=[%s]\n", conex.TokenSocket.ErrorText.Text());
      return strcmp(conex.TokenSocket.ErrorText.Text(), kRevokedText) == 0 ? QVERR_CERT_REVOKED : QVERR_FAILURE;
    }
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenSocket\n");
    return QVERR_FAILURE;
  }
  CodeSeconds = ParseSeconds(conex.TokenSocket.ExpiresIn.Text());
  return QVERR_SUCCESS;
}

TQVError TAuxRequestPin::StartRequest() {
  ZTRACE();
  if (!RequestThread.Start(thStart_Request_TokenSign_Thread, this)) {
    ZLOG(ZLVL_ERROR, "Falha ao iniciar a Request_TokenSign_Thread\n");
    return QVERR_FAILURE;
  }
  RequestRunning = 1;
  // A request thread that already finished has started too.
  TZeltaTimeOut startTimer;
  startTimer.SetStart();
  while (RequestStarted.load() == 0 && DoneRequest.load() == 0) {
    if (startTimer.Overflow(StartLimitMS)) {
      ZLOG(ZLVL_ERROR, "Falha ao iniciar a Request_TokenSign_Thread, saiu por TimeOut\n");
      StopRequest();
      return QVERR_REFUSED_OR_EXPIRED;
    }
    QVRP.Delay_Ms(kWaitStepMS);
  }
  return QVERR_SUCCESS;
}

TQVError TAuxRequestPin::AbreForm(TMVProviderKey* providerKey, const char* CertificateSN,
                                  TZeltaCertificate* CertificateKey) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
  TQVError result = RequestCode(providerKey, CertificateSN, CertificateKey);
  if (result != QVERR_SUCCESS) return result;
  result = StartRequest();
  if (result != QVERR_SUCCESS) return result;

  const uint64_t limitMS = AnswerLimitMS();
  ZLOG(ZLVL_INFO, "Aguardando a autorizacao no dispositivo movel, TimeLimitMS=[%llu]\n",
       static_cast<unsigned long long>(limitMS));
  TZeltaTimeOut timer;
  timer.SetStart();
  uint64_t nextProgress = kProgressEveryMS;
  for (;;) {
    if (IsDone()) {
      result = Result();
      break;
    }
    uint64_t elapsed = timer.WhatTimeMS();
    if (elapsed >= limitMS) {
      ZLOG(ZLVL_INFO, "Tempo para autorizar esgotado, TimeLimitMS=[%llu]\n", static_cast<unsigned long long>(limitMS));
      result = QVERR_CLOSED_BY_PROGRAM;
      break;
    }
    if (elapsed >= nextProgress) {
      uint64_t left = (limitMS - elapsed) / 1000u;
      ZLOG(ZLVL_TRACE, "Autorize a solicitação em %02u:%02u\n", static_cast<unsigned>(left / 60u),
           static_cast<unsigned>(left % 60u));
      nextProgress += kProgressEveryMS;
    }
    QVRP.Delay_Ms(kWaitStepMS * 10);
  }
  // Whatever ended the wait, the polling stops before this object may go.
  StopRequest();
  ZLOG(ZLVL_TRACE, "</%s result=[%d]>\n", __func__, static_cast<int>(result));
  return result;
}

void TAuxRequestPin::Request_TokenSign_Thread() {
  ZTRACE();
  RequestStarted.store(1);
  resultRequest.store(QVERR_FAILURE);
  TQVError result = QVERR_FAILURE;
  if (!Client->Conex.Request_TokenSign(Key, &Client->Identify, &result))
    ZLOG(ZLVL_ERROR, "Falha na Request_TokenSign, resultRequest=[%d]\n", static_cast<int>(result));
  resultRequest.store(result);
  RequestStarted.store(0);
  TAuxRequestDone hook = OnDone.load();
  if (hook) hook(OnDoneContext.load(), result);
  // Last use of this object: StopRequest waits for it.
  DoneRequest.store(1);
}
