// The desktop's certificate listing without a window: the computer's identity, the desktop
// authorisation, the provider's certificate list and the user's devices, printed on standard
// output. It is what the main window shows after the association.
#pragma once

// 0 when the provider answered both lists; otherwise the framework result code 4, with the
// provider's message on standard error.
int TokoraDesktop_ListCertificates();
