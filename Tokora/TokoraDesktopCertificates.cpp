// TokoraDesktop_ListCertificates: authorisation, certificate list and device list, printed.
#include "TokoraDesktopCertificates.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ROvuraVovozav.h"
#include "TZeltaCertificate.h"
#include "TZeltaTerminalText.h"
#include "TZeltaTypes.h"

namespace {

// Only role values 1, 2 and 4 have names. Any other value, 3 included, prints as a plain
// certificate.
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

// Texts from the provider are ISO-8859-1 in memory, certificate texts UTF-8; the terminal takes
// UTF-8, and no text from outside may bring control characters to it.
std::string Latin1(const TZeltaMemory& text) { return TZeltaTerminalText_FromLatin1(text); }
// The text is taken by its byte count from FileData, not up to a terminating zero.
std::string Utf8(const TZeltaMemory& text) {
  return TZeltaTerminalText_FromUTF8(reinterpret_cast<const char*>(text.FileData), static_cast<size_t>(text.Count()));
}
// A null text converts as zero bytes and prints as an empty string.
std::string Utf8(const char* text) { return TZeltaTerminalText_FromUTF8(text, text ? strlen(text) : 0); }

// Prints the connection's status code and its error text, converted from ISO-8859-1, to stderr.
void PrintFailure(const char* what, TMVConex& conex) {
  fprintf(stderr, "%s failed (status %llu): %s\n", what, static_cast<unsigned long long>(conex.Request_CodErro),
          Latin1(conex.Request_MsgErro).c_str());
}

}  // namespace

// The steps run in order: identity, authorisation, certificate list, device list. The first
// failure prints its reason and returns QVERR_FAILURE, so the lists are requested only once
// authorisation was granted.
int TokoraDesktop_ListCertificates() {
  ROvuraVovozav root;
  if (!root.Identify.Update()) {
    fprintf(stderr, "the identity of this computer could not be read\n");
    return QVERR_FAILURE;
  }
  // The identity alone obtains an authorisation token: only its end is shown.
  std::string identity = root.Identify.IdentityHash.GetResultHexAscii();
  // Prints only the last 8 hex characters. An identity of 8 characters or fewer prints nothing
  // after the dots.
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
    // KeyLenght is multiplied by 8 to give bits; for example, 256 prints as RSA 2048 bits.
    printf("  [%lu] %s\n      subject: %s\n      serial:  %s\n      key:     RSA %u bits\n      valid:   %s",
           i + 1, RoleName(certificate->CertTypeToSave), Utf8(certificate->SubjectName).c_str(),
           Utf8(certificate->SerialNumber).c_str(), certificate->KeyLenght * 8u,
           Utf8(certificate->DateNotBefore.GetDataHora(1, 1, 0)).c_str());
    // This completes the validity line started above with its end date, then prints the SHA-1
    // line.
    printf(" to %s\n      SHA-1:   %s\n", Utf8(certificate->DateNotAfter.GetDataHora(1, 1, 0)).c_str(),
           Utf8(certificate->PrintSHA1).c_str());
  }

  if (!root.Conex.Request_ListDisp(&root.ListDispositivos)) {
    PrintFailure("device list", root.Conex);
    return QVERR_FAILURE;
  }
  // Each device's name, nickname and date are provider texts in ISO-8859-1 and go through Latin1.
  printf("registered devices: %llu\n", static_cast<unsigned long long>(root.ListDispositivos.Count()));
  for (uint64_t i = 0; i < root.ListDispositivos.Count(); ++i) {
    TDispositivo* device = root.ListDispositivos.Get(i);
    if (device == nullptr) continue;
    printf("  [%llu] %s (%s), associated %s\n", static_cast<unsigned long long>(i + 1), Latin1(device->Nome).c_str(),
           Latin1(device->Apelido).c_str(), Latin1(device->DataAssociacao).c_str());
  }
  return QVERR_SUCCESS;
}
