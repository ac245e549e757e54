// The desktop's certificate installation without a window: the client root's certificate job
// (desktop authorisation, the provider's certificate list, installation into the local store
// "MY" with the token registration), then the store as the PKCS#11 module and the token
// extension will read it, printed on standard output.
#pragma once

#include <cstdint>

class ROvuraVovozav;

// 0 when the job installed the certificates and the store could be read back; otherwise the
// framework result code 4, with the reason on standard error.
int TokoraDesktop_InstallCertificates();

// The same on a client root, waiting at most jobWaitMS for the job to report its end; a job that
// has not ended by then is stopped and waited for ("did not end").
int TokoraDesktop_InstallCertificatesOn(ROvuraVovozav* root, uint32_t jobWaitMS);
