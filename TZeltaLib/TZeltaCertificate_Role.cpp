// The role of a certificate by what it is: a root is self-signed with CA:TRUE, a CA has CA:TRUE,
// anything else is an end entity. A label from outside (the provider's) only ever lowers a role.
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "TZeltaCertificate.h"

namespace {

// CA:TRUE in the basic constraints (and a key usage, when there is one, that signs certificates):
// OpenSSL's check answers 1 for exactly that, other values for old forms without the constraint.
bool HasCAConstraint(X509* certificate) { return X509_check_ca(certificate) == 1; }

// Issued by itself, names, key identifiers and signature.
bool IsSelfSigned(X509* certificate) {
  if (X509_check_issued(certificate, certificate) != X509_V_OK) return false;
  EVP_PKEY* key = X509_get0_pubkey(certificate);
  return key != nullptr && X509_verify(certificate, key) == 1;
}

}  // namespace

uint32_t TZeltaCertificate::RoleFromContent() const {
  if (HandleX509 == nullptr || !HasCAConstraint(HandleX509)) return CERT_ROLE_END_ENTITY;
  return IsSelfSigned(HandleX509) ? CERT_ROLE_ROOT : CERT_ROLE_CA;
}

uint32_t TZeltaCertificate::TrustedRole(uint32_t label) const {
  if (label != CERT_ROLE_ROOT && label != CERT_ROLE_CA) return label;
  const uint32_t content = RoleFromContent();
  if (content == CERT_ROLE_END_ENTITY) return CERT_ROLE_END_ENTITY;
  return label == CERT_ROLE_ROOT ? content : CERT_ROLE_CA;
}
