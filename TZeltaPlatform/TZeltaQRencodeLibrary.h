// libqrencode, opened when the first QR symbol is built and kept for the process's life: only the
// desktop application draws QR symbols, so the PKCS#11 module and the other programs never map it.
#pragma once

#include <qrencode.h>

#include "TZeltaSharedLibrary.h"

#define TZELTA_QRENCODE_FUNCTIONS(X) X(QRcode_encodeString) X(QRcode_free)

struct TZeltaQRencodeLibrary {
  void* Handle;
  TZELTA_QRENCODE_FUNCTIONS(TZELTA_LIBRARY_POINTER)
};

// The process's libqrencode; null (the cause logged once) when it cannot be opened or lacks a
// function. Thread-safe.
const TZeltaQRencodeLibrary* TZeltaQRencodeLibrary_Get();
