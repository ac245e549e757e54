// TokoraDesktop_ListCertificates: authorisation, certificate list and device list, printed.
#include "TokoraDesktopCertificates.h"

#include <cstdio>
#include <string>

#include "ROvuraVovozav.h"
#include "TZeltaCertificate.h"
#include "TZeltaTypes.h"

namespace {

const char* RoleName(uint32_t role) {
  switch (role) {
    case 1:
      return "root CA";
    case 2:
      return "CA";
    case 4:
      return "signing certificate";
    default:
      return "certificate";
  }
}

// Texts shown to users are ISO-8859-1 in memory; the terminal takes UTF-8.
std::string Utf8(const TZeltaMemory& latin1) {
  std::string out;
  for (uint64_t i = 0; i < latin1.Count(); ++i) {
    unsigned char c = latin1.FileData[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void PrintFailure(const char* what, TMVConex& conex) {
  fprintf(stderr, "%s failed (status %llu): %s\n", what, static_cast<unsigned long long>(conex.Request_CodErro),
          Utf8(conex.Request_MsgErro).c_str());
}

}  // namespace

int TokoraDesktop_ListCertificates() {
  ROvuraVovozav root;
  if (!root.Identify.Update()) {
    fprintf(stderr, "the identity of this computer could not be read\n");
    return QVERR_FAILURE;
  }
  // The identity alone obtains an authorisation token: only its end is shown.
  std::string identity = root.Identify.IdentityHash.GetResultHexAscii();
  printf("computer identity (dna): ...%s\n", identity.size() > 8 ? identity.substr(identity.size() - 8).c_str() : "");
  if (!root.Conex.Request_TokenAuthentication(&root.Identify)) {
    PrintFailure("desktop authorisation", root.Conex);
    return QVERR_FAILURE;
  }
  printf("desktop authorisation: granted\n");

  if (!root.Conex.Request_ListCert(&root.ListCertServer, &root.Identify)) {
    PrintFailure("certificate list", root.Conex);
    return QVERR_FAILURE;
  }
  printf("certificates: %lu\n", root.ListCertServer.Count());
  for (unsigned long i = 0; i < root.ListCertServer.Count(); ++i) {
    TZeltaCertificate* certificate = root.ListCertServer.Get(i);
    if (certificate == nullptr) continue;
    printf("  [%lu] %s\n      subject: %s\n      serial:  %s\n      key:     RSA %u bits\n      valid:   %s",
           i + 1, RoleName(certificate->CertTypeToSave), certificate->SubjectName.Text(),
           certificate->SerialNumber.Text(), certificate->KeyLenght * 8u, certificate->DateNotBefore.GetDataHora(1, 1, 0));
    printf(" to %s\n      SHA-1:   %s\n", certificate->DateNotAfter.GetDataHora(1, 1, 0), certificate->PrintSHA1.Text());
  }

  if (!root.Conex.Request_ListDisp(&root.ListDispositivos)) {
    PrintFailure("device list", root.Conex);
    return QVERR_FAILURE;
  }
  printf("registered devices: %llu\n", static_cast<unsigned long long>(root.ListDispositivos.Count()));
  for (uint64_t i = 0; i < root.ListDispositivos.Count(); ++i) {
    TDispositivo* device = root.ListDispositivos.Get(i);
    if (device == nullptr) continue;
    printf("  [%llu] %s (%s), associated %s\n", static_cast<unsigned long long>(i + 1), Utf8(device->Nome).c_str(),
           Utf8(device->Apelido).c_str(), device->DataAssociacao.Text());
  }
  return QVERR_SUCCESS;
}
