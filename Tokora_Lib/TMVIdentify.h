// TMVIdentify: the computer's identity as the provider knows it, "dna" = the upper-case hex
// SHA-256 of host name, user name, disk model, disk vendor, disk serial, processor name and
// processor signature joined without separators; and the QR text {"dna","hostname","user"} with
// its QR symbol, which the mobile application scans to associate the computer.
#pragma once

#include "TZeltaCrypto.h"
#include "TZeltaJSON.h"
#include "TZeltaMemory.h"
#include "TZeltaQRCode.h"
#include "TZeltaRotPlatform.h"

class TMVIdentify {
 public:
  TMVIdentify();
  ~TMVIdentify();
  TMVIdentify(const TMVIdentify&) = delete;
  TMVIdentify& operator=(const TMVIdentify&) = delete;

  // Empty identity: records zero-filled, names, QR text, hash engine and QR document emptied.
  bool Clear();
  // Builds the identity and the QR text from this computer. False (and everything empty) when
  // the host name, the user name or the processor cannot be read; a disk that cannot be read
  // is logged and left out of the digest.
  bool Update();
  // The same, with the QR symbol and its picture left to EnsureQRSymbol when buildQRSymbol is
  // false (the product start: no reader needs the picture then). The QR text is set either way.
  bool Update(bool buildQRSymbol);
  // The same build from given sources: a null host, user or processor is a failed read, a null
  // disk record a failed disk query.
  bool Update(const char* hostName, const char* userName, const TZeltaDiskInfo* diskInfo,
              const TZeltaCPUInfo* cpuInfo, bool buildQRSymbol = true);
  // Builds the QR symbol and picture of the QR text when an update left them for later; true
  // when they are there (or there is no QR text). Readers of QRCode's picture call it first.
  bool EnsureQRSymbol();

  TZeltaQRCode QRCode;
  TZeltaCPUInfo CPUInfo;
  TZeltaDiskInfo DiskInfo;
  TZeltaMemory HostName;
  TZeltaMemory UserName;
  TZeltaCrypto IdentityHash;  // its result, as upper-case hex, is the identity
  TZeltaJSON QRCode_JSON;     // DataJSON holds the QR text
};
