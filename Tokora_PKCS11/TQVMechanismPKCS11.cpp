// The module's one mechanism, CKM_RSA_PKCS, for signing with the remote key.
#include "TQVInternalCryptoPKCS11.h"
#include "TQVInternalVarnPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

// The list that C_GetMechanismList hands out; its count comes from the array size, so adding a
// mechanism here also changes the count reported.
const CK_MECHANISM_TYPE MVKEYMECHLIST[] = {CKM_RSA_PKCS};
const CK_ULONG MVKEYMECHLIST_COUNT = sizeof(MVKEYMECHLIST) / sizeof(MVKEYMECHLIST[0]);

namespace {

// Writes the closing trace line and passes the result through, so each return path logs exactly
// once.
CK_RV Leave(const char* name, CK_RV result) {
  ZLOG(ZLVL_TRACE, "</%s %s>\n", name, GetResultDesc(result));
  return result;
}

}  // namespace

// Follows the two-call pattern: a null list gets the count, and a list whose *pulCount is below
// the count gets the count and CKR_BUFFER_TOO_SMALL (for example, *pulCount 0 becomes 1). slotID
// is only logged.
CK_RV TQVInternalVarnPKCS11::C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList,
                                                CK_ULONG_PTR pulCount) {
  ZLOG(ZLVL_TRACE, "<%s slotID=[%lu] pMechanismList=[%p] pulCount=[%p]>\n", __func__, slotID,
       static_cast<void*>(pMechanismList), static_cast<void*>(pulCount));
  ZTRACE();
  if (!pulCount) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pulCount=[%p]\n", static_cast<void*>(pulCount));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  if (!pMechanismList) {
    *pulCount = MVKEYMECHLIST_COUNT;
    return Leave(__func__, CKR_OK);
  }
  if (*pulCount < MVKEYMECHLIST_COUNT) {
    *pulCount = MVKEYMECHLIST_COUNT;
    return Leave(__func__, CKR_BUFFER_TOO_SMALL);
  }
  for (CK_ULONG i = 0; i < MVKEYMECHLIST_COUNT; ++i) pMechanismList[i] = MVKEYMECHLIST[i];
  *pulCount = MVKEYMECHLIST_COUNT;
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type,
                                                CK_MECHANISM_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE, "<%s slotID=[%lu] type=[0x%lX] pInfo=[%p]>\n", __func__, slotID, type, static_cast<void*>(pInfo));
  ZTRACE();
  if (!pInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pInfo=[%p]\n", static_cast<void*>(pInfo));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // Only CKM_RSA_PKCS is accepted; the key sizes are given in bits and the flags offer signing and
  // verifying.
  if (type != CKM_RSA_PKCS) {
    ZLOG(ZLVL_ERROR, "Mechanism type=[%lu]\n", type);
    return Leave(__func__, CKR_MECHANISM_INVALID);
  }
  ZLOG(ZLVL_INFO, "Type=[CKM_RSA_PKCS]\n");
  pInfo->ulMinKeySize = 1024;
  pInfo->ulMaxKeySize = 4096;
  pInfo->flags = CKF_SIGN | CKF_VERIFY;
  return Leave(__func__, CKR_OK);
}
