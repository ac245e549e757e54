// The "PUSH" action: certificate, device-approval code, approval polling on the request thread,
// bounded by the three-minute limit the user has to answer.
#include "TokoraAuxPush.h"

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
      RequestRunning(0) {}

TAuxRequestPin::~TAuxRequestPin() {
  // AbreForm waits for the request thread; this only covers an early exit of the caller.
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

void TAuxRequestPin::StopRequest() {
  ZTRACE();
  // What the window's close does: the polling sees the flag and ends.
  Client->Conex.IsUserCloseWindow.store(1);
  RequestThread.Stop();
  if (RequestRunning && !WaitFlag(DoneRequest, EndLimitMS))
    ZLOG(ZLVL_ERROR, "Request_TokenSign_Thread nao terminou, EndLimitMS=[%llu]\n",
         static_cast<unsigned long long>(EndLimitMS));
  else
    RequestRunning = 0;
}

TQVError TAuxRequestPin::AbreForm(TMVProviderKey* providerKey, const char* CertificateSN,
                                  TZeltaCertificate* CertificateKey) {
  ZTRACE();
  ZLOG(ZLVL_TRACE, "<%s>\n", __func__);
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

  ZLOG(ZLVL_INFO, "Aguardando a autorizacao no dispositivo movel, TimeLimitMS=[%llu]\n",
       static_cast<unsigned long long>(TimeLimitMS));
  TZeltaTimeOut timer;
  timer.SetStart();
  uint64_t nextProgress = kProgressEveryMS;
  TQVError result = QVERR_FAILURE;
  for (;;) {
    if (DoneRequest.load() != 0) {
      result = resultRequest.load();
      break;
    }
    uint64_t elapsed = timer.WhatTimeMS();
    if (elapsed >= TimeLimitMS) {
      ZLOG(ZLVL_INFO, "Tempo para autorizar esgotado, TimeLimitMS=[%llu]\n", static_cast<unsigned long long>(TimeLimitMS));
      result = QVERR_CLOSED_BY_PROGRAM;
      break;
    }
    if (elapsed >= nextProgress) {
      uint64_t left = (TimeLimitMS - elapsed) / 1000u;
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
  // Last use of this object: AbreForm waits for it.
  DoneRequest.store(1);
}
