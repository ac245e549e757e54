// The computer's identity and its QR text.
#include "TMVIdentify.h"

#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

enum : size_t { kIdentityHexLength = 64, kFieldSize = 100, kShownTail = 4 };
// Bytes of 8-bit data that the largest symbol (version 40) holds at level H: a longer text
// cannot be encoded, so it is tried at once and the update fails as before.
enum : uint64_t { kQRMaxBytesLevelH = 1273 };

// A record field of the caller, which may lack its NUL: at most 99 characters are taken.
void CopyField(char* target, const char* source) {
  size_t length = strnlen(source, kFieldSize - 1);
  memcpy(target, source, length);
  target[length] = '\0';
}

bool HasText(const char* text) { return text && *text; }

}  // namespace

TMVIdentify::TMVIdentify() {
  ZTRACE();
  Clear();
}

TMVIdentify::~TMVIdentify() {
  ZTRACE();
  Clear();
}

bool TMVIdentify::Clear() {
  ZTRACE();
  memset(&CPUInfo, 0, sizeof(CPUInfo));
  memset(&DiskInfo, 0, sizeof(DiskInfo));
  HostName.Clear();
  UserName.Clear();
  QRCode.Clear(true);
  IdentityHash.Clear();
  QRCode_JSON.Clear();
  return true;
}

bool TMVIdentify::Update() { return Update(true); }

bool TMVIdentify::Update(bool buildQRSymbol) {
  ZTRACE();
  const char* hostName = QVRP.myPC_HostName();
  const char* userName = QVRP.myPC_UserName();
  TZeltaDiskInfo diskInfo;
  memset(&diskInfo, 0, sizeof(diskInfo));
  bool diskRead = QVRP.myPC_GetDiskInfo(0, &diskInfo);
  TZeltaCPUInfo cpuInfo;
  memset(&cpuInfo, 0, sizeof(cpuInfo));
  bool cpuRead = QVRP.myPC_GetCPUInfo(0, &cpuInfo);
  bool result =
      Update(hostName, userName, diskRead ? &diskInfo : nullptr, cpuRead ? &cpuInfo : nullptr, buildQRSymbol);
  // The serial is the identity's secret part: no copy stays on the stack.
  explicit_bzero(&diskInfo, sizeof(diskInfo));
  return result;
}

bool TMVIdentify::Update(const char* hostName, const char* userName, const TZeltaDiskInfo* diskInfo,
                         const TZeltaCPUInfo* cpuInfo, bool buildQRSymbol) {
  ZTRACE();
  Clear();
  // gethostname failing leaves an empty name, as does a user without USER or passwd entry.
  if (!HasText(hostName) || !HostName.Add(hostName)) {
    ZLOG(ZLVL_ERROR, "Falha no myPC_HostName\n");
    Clear();
    return false;
  }
  if (!HasText(userName) || !UserName.Add(userName)) {
    ZLOG(ZLVL_ERROR, "Falha no myPC_UserName\n");
    Clear();
    return false;
  }
  if (diskInfo) {
    CopyField(DiskInfo.DiskProductId, diskInfo->DiskProductId);
    CopyField(DiskInfo.DiskVendorId, diskInfo->DiskVendorId);
    CopyField(DiskInfo.DiskSerialNumber, diskInfo->DiskSerialNumber);
  } else {
    // Without a readable disk (and no machine-id) the computer is still known by the rest:
    // an empty identity would be sent to the provider as it is.
    ZLOG(ZLVL_ERROR, "Falha no myPC_GetDiskInfo\n");
    ZLOG(ZLVL_INFO, "Identidade calculada sem os dados do disco\n");
  }
  if (!cpuInfo) {
    ZLOG(ZLVL_ERROR, "Falha no myPC_GetCPUInfo\n");
    Clear();
    return false;
  }
  CopyField(CPUInfo.CPU_Name, cpuInfo->CPU_Name);
  CopyField(CPUInfo.CPU_Identifier, cpuInfo->CPU_Identifier);

  bool hashed = IdentityHash.Config(TCA_SHA256) && IdentityHash.Add(HostName.Text()) &&
                IdentityHash.Add(UserName.Text()) && IdentityHash.Add(DiskInfo.DiskProductId) &&
                IdentityHash.Add(DiskInfo.DiskVendorId) && IdentityHash.Add(DiskInfo.DiskSerialNumber) &&
                IdentityHash.Add(CPUInfo.CPU_Name) && IdentityHash.Add(CPUInfo.CPU_Identifier) &&
                IdentityHash.Compute(0);
  IdentityHash.DataInput.Clear();
  // The hex text lives in a scratch ring: keep a copy for the document.
  const char* hex = hashed ? IdentityHash.GetResultHexAscii() : "";
  if (strlen(hex) != kIdentityHexLength) {
    ZLOG(ZLVL_ERROR, "Falha na TSHA_256 - TSHA_256\n");
    Clear();
    return false;
  }
  char identity[kIdentityHexLength + 1];
  memcpy(identity, hex, sizeof(identity));

  if (!QRCode_JSON.Add("dna", identity) || !QRCode_JSON.Add("hostname", HostName.Text()) ||
      !QRCode_JSON.Add("user", UserName.Text()) || !QRCode_JSON.EncodeJSON() || QRCode_JSON.DataJSON.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Falha na QRCode_JSON.EncodeJSON()\n");
    Clear();
    return false;
  }
  // Encoding the symbol costs more than the rest of the update: it may wait for its first reader.
  bool deferSymbol = !buildQRSymbol && QRCode_JSON.DataJSON.Count() <= kQRMaxBytesLevelH;
  if (deferSymbol ? !QRCode.Value.Add(QRCode_JSON.DataJSON.Text()) : !QRCode.SetValue(QRCode_JSON.DataJSON.Text())) {
    Clear();
    return false;
  }

  // The identity alone obtains an authorisation token from the provider: the log shows only
  // its last characters.
  TZeltaMemory shown;
  shown.Add(QRCode_JSON.DataJSON.Text());
  char masked[kIdentityHexLength + 1];
  memset(masked, '*', kIdentityHexLength - kShownTail);
  memcpy(masked + kIdentityHexLength - kShownTail, identity + kIdentityHexLength - kShownTail, kShownTail + 1);
  shown.ChangeString(identity, masked);
  ZLOG(ZLVL_INFO, "QrdCode value=[%s]\n", shown.Text());
  return true;
}

bool TMVIdentify::EnsureQRSymbol() {
  ZTRACE();
  if (QRCode.QRData || QRCode.Value.Count() == 0) return true;
  return QRCode.Update();
}
