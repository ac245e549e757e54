// tokora_store_token CERTIFICATE.pem [LIFETIME-SECONDS]
// Puts an access token (read from standard input, so it never stands on a command line) into the
// token store of $HOME for the certificate, as an approval on the phone leaves it. Tests and the
// benchmark use it to sign without asking for an approval.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "TMVConex.h"
#include "TModAppConfig.h"
#include "TZeltaAPPInternal.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaCertificate.h"
#include "TZeltaGUI_Start.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTypes.h"

int TZeltaAPP_Main();

static const TZeltaAppProgram kStoreTokenProgram = {
    "TokoraStoreToken", TZeltaAPP_Main, TModAppConfig_New, TZeltaGUI_Start, TZeltaGUI_Stop, TZeltaAPPInternal_Start,
    TZeltaAPPInternal_Destroy};
TZELTA_APP_PROGRAM(kStoreTokenProgram)

int TZeltaAPP_Main() {
  TZeltaMemory path, lifetimeText;
  if (!QVRP.GetParamArgv(1, &path, false)) {
    fprintf(stderr, "usage: tokora_store_token CERTIFICATE.pem [LIFETIME-SECONDS] < token\n");
    return QVERR_FAILURE;
  }
  long lifetime = 3600;
  if (QVRP.GetParamArgv(2, &lifetimeText, false)) lifetime = strtol(lifetimeText.Text(), nullptr, 10);

  std::ifstream file(path.Text(), std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TZeltaCertificate certificate;
  if (pem.empty() || !certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr)) {
    fprintf(stderr, "no certificate in %s\n", path.Text());
    return QVERR_FAILURE;
  }
  std::string token;
  std::getline(std::cin, token);
  if (token.empty()) {
    fprintf(stderr, "no token on standard input\n");
    return QVERR_FAILURE;
  }

  TMVConex conex;
  conex.TokenSocket.Certificate = &certificate;
  conex.TokenSign.TokenValue.Add(token.c_str());
  conex.TokenSign.ExpiresInSeconds = lifetime;
  conex.TokenSign.HasToken = 1;
  bool saved = conex.SaveSessionToken();
  conex.TokenSign.Clear();
  conex.TokenSocket.Clear();
  conex.TokenSocket.Certificate = nullptr;
  if (!saved) {
    fprintf(stderr, "the token store could not be written\n");
    return QVERR_FAILURE;
  }
  return QVERR_SUCCESS;
}
