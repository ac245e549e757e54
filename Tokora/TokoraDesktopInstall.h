// The desktop's certificate installation without a window: the client root's certificate job
// (desktop authorisation, the provider's certificate list, installation into the local store
// "MY" with the token registration), then the store as the PKCS#11 module and the token
// extension will read it, printed on standard output.
#pragma once

// 0 when the job installed the certificates and the store could be read back; otherwise the
// framework result code 4, with the reason on standard error.
int TokoraDesktop_InstallCertificates();
