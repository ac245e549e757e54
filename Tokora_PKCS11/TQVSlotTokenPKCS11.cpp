// The one slot (id 0) and its token, always present. Texts come from the branding block and the
// installed version, blank-padded as Cryptoki texts are.
#include <cstring>

#include "TMVGlobals.h"
#include "TModAppConfig.h"
#include "TQVInternalVarnPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

namespace {

const char kSlotManufacturer[] = "www.corvane.com.br";

// Writes the closing trace line and passes the result through.
CK_RV Leave(const char* name, CK_RV result) {
  ZLOG(ZLVL_TRACE, "</%s %s>\n", name, GetResultDesc(result));
  return result;
}

// Copies text into a Cryptoki text field and fills it with blanks; a text longer than the field
// is cut before a UTF-8 sequence that would not fit whole.
void CopyBlankPadded(CK_UTF8CHAR* field, size_t width, const char* text) {
  // Example of the cut: width 4 and text "abcé", with é as two bytes at offsets 3 and 4. length
  // starts at 4; text[4] is a continuation byte, so length drops to 3; text[3] is the lead byte,
  // so the loop stops. "abc" is copied and one blank fills the rest. A text exactly as long as the
  // field is copied whole because the loop never runs.
  size_t length = text ? strlen(text) : 0;
  if (length > width) {
    length = width;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  // A null or empty text leaves the whole field as blanks.
  if (length) memcpy(field, text, length);
  memset(field + length, ' ', width - length);
}

// The cast keeps only the low 8 bits of each part: version 2 and 15 gives 2.15, but a major of 300
// would give 44.
void ProductVersion(CK_VERSION* version) {
  int32_t major = 0, minor = 0;
  mvAppGlobal_GetVersionInfoInt(&major, &minor);
  version->major = static_cast<CK_BYTE>(major);
  version->minor = static_cast<CK_BYTE>(minor);
}

}  // namespace

CK_RV TQVInternalVarnPKCS11::C_GetSlotList(uint8_t tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount) {
  ZLOG(ZLVL_TRACE, "<%s tokenPresent=[%d] pSlotList=[%p] pulCount=[%p]>\n", __func__, tokenPresent,
       static_cast<void*>(pSlotList), static_cast<void*>(pulCount));
  ZTRACE();
  if (!pulCount) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pulCount=[%p]\n", static_cast<void*>(pulCount));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // With no list the caller is asking for the size. The count is always 1, for the single slot id
  // 0.
  if (!pSlotList) {
    *pulCount = 1;
    return Leave(__func__, CKR_OK);
  }
  // A buffer that is too small still gets the needed count back, so the caller can retry with the
  // right size.
  if (*pulCount < 1) {
    *pulCount = 1;
    return Leave(__func__, CKR_BUFFER_TOO_SMALL);
  }
  // tokenPresent does not change the answer, since the token is always present.
  pSlotList[0] = 0;
  *pulCount = 1;
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE, "<%s slotID=[%lu] pInfo=[%p]>\n", __func__, slotID, static_cast<void*>(pInfo));
  ZTRACE();
  if (!pInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pInfo=[%p]\n", static_cast<void*>(pInfo));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // The slot description is the branded product name taken from the APP_NOME entry.
  TZeltaMemory product;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &product);
  // Zeroing first leaves every field not set below at 0.
  memset(pInfo, 0, sizeof(*pInfo));
  CopyBlankPadded(pInfo->slotDescription, sizeof(pInfo->slotDescription), product.Text());
  CopyBlankPadded(pInfo->manufacturerID, sizeof(pInfo->manufacturerID), kSlotManufacturer);
  pInfo->flags = CKF_TOKEN_PRESENT | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
  ProductVersion(&pInfo->hardwareVersion);
  // Hardware and firmware report the same installed version.
  pInfo->firmwareVersion = pInfo->hardwareVersion;
  // The widths match the fields, which are blank-padded and have no NUL, so %.*s keeps the print
  // inside each field.
  ZLOG(ZLVL_INFO, "label................: [%.*s]\n", 64, reinterpret_cast<const char*>(pInfo->slotDescription));
  ZLOG(ZLVL_INFO, "manufacturerID.......: [%.*s]\n", 32, reinterpret_cast<const char*>(pInfo->manufacturerID));
  ZLOG(ZLVL_INFO, "Flags................: [0x%X]\n", static_cast<unsigned>(pInfo->flags));
  ZLOG(ZLVL_INFO, "Hardware Version.....: [%d.%d]\n", pInfo->hardwareVersion.major, pInfo->hardwareVersion.minor);
  ZLOG(ZLVL_INFO, "Firmware Version.....: [%d.%d]\n", pInfo->firmwareVersion.major, pInfo->firmwareVersion.minor);
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE, "<%s slotID=[%lu] pInfo=[%p]>\n", __func__, slotID, static_cast<void*>(pInfo));
  ZTRACE();
  if (!pInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pInfo=[%p]\n", static_cast<void*>(pInfo));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  TZeltaMemory product, firm;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &product);
  TModAppConfig::BrandText(ConfNameApp.APP_NOME_CLIENTE, sizeof(ConfNameApp.APP_NOME_CLIENTE), &firm);
  // Nothing below sets the PIN lengths, the memory counts or utcTime, so after this zeroing they
  // stay 0.
  memset(pInfo, 0, sizeof(*pInfo));
  CopyBlankPadded(pInfo->label, sizeof(pInfo->label), product.Text());
  CopyBlankPadded(pInfo->manufacturerID, sizeof(pInfo->manufacturerID), firm.Text());
  // The model also gets the product name, cut to its 16-byte field.
  CopyBlankPadded(pInfo->model, sizeof(pInfo->model), product.Text());
  // The installed version text serves as the serial number, cut to 16 bytes.
  CopyBlankPadded(pInfo->serialNumber, sizeof(pInfo->serialNumber), mvAppGlobal_GetVersionInfo());
  // CKF_PROTECTED_AUTHENTICATION_PATH tells applications the PIN is not entered through this
  // library, so they may call C_Login without one. CKF_LOGIN_REQUIRED is not set.
  pInfo->flags = CKF_RNG | CKF_USER_PIN_INITIALIZED | CKF_PROTECTED_AUTHENTICATION_PATH | CKF_TOKEN_INITIALIZED;
  pInfo->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
  // Both session counts are taken from the open-session list on every call.
  pInfo->ulSessionCount = SessionCount();
  pInfo->ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE;
  pInfo->ulRwSessionCount = RwSessionCount();
  ProductVersion(&pInfo->hardwareVersion);
  pInfo->firmwareVersion = pInfo->hardwareVersion;
  ZLOG(ZLVL_INFO, "label................: [%.*s]\n", 32, reinterpret_cast<const char*>(pInfo->label));
  ZLOG(ZLVL_INFO, "manufacturerID.......: [%.*s]\n", 32, reinterpret_cast<const char*>(pInfo->manufacturerID));
  ZLOG(ZLVL_INFO, "model................: [%.*s]\n", 16, reinterpret_cast<const char*>(pInfo->model));
  ZLOG(ZLVL_INFO, "serialNumber.........: [%.*s]\n", 16, reinterpret_cast<const char*>(pInfo->serialNumber));
  ZLOG(ZLVL_INFO, "Flags................: [0x%X]\n", static_cast<unsigned>(pInfo->flags));
  ZLOG(ZLVL_INFO, "MaxSessionCount......: [%lu]\n", pInfo->ulMaxSessionCount);
  ZLOG(ZLVL_INFO, "SessionCount.........: [%lu]\n", pInfo->ulSessionCount);
  ZLOG(ZLVL_INFO, "MaxRwSessionCount....: [%lu]\n", pInfo->ulMaxRwSessionCount);
  ZLOG(ZLVL_INFO, "RwSessionCount.......: [%lu]\n", pInfo->ulRwSessionCount);
  ZLOG(ZLVL_INFO, "MaxPinLen............: [%lu]\n", pInfo->ulMaxPinLen);
  ZLOG(ZLVL_INFO, "MinPinLen............: [%lu]\n", pInfo->ulMinPinLen);
  ZLOG(ZLVL_INFO, "Total Public Memory..: [%lu]\n", pInfo->ulTotalPublicMemory);
  ZLOG(ZLVL_INFO, "Free Public Memory...: [%lu]\n", pInfo->ulFreePublicMemory);
  ZLOG(ZLVL_INFO, "Total Private Memory.: [%lu]\n", pInfo->ulTotalPrivateMemory);
  ZLOG(ZLVL_INFO, "Free Private Memory..: [%lu]\n", pInfo->ulFreePrivateMemory);
  ZLOG(ZLVL_INFO, "Hardware Version.....: [%d.%d]\n", pInfo->hardwareVersion.major, pInfo->hardwareVersion.minor);
  ZLOG(ZLVL_INFO, "Firmware Version.....: [%d.%d]\n", pInfo->firmwareVersion.major, pInfo->firmwareVersion.minor);
  ZLOG(ZLVL_INFO, "UTC Time.............: [%.*s]\n", 16, reinterpret_cast<const char*>(pInfo->utcTime));
  return Leave(__func__, CKR_OK);
}
