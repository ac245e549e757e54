// The provider's result codes for its two kinds of callers: a boolean and the platform's last
// error for the token extension, a defined CK_RV for the PKCS#11 module.
#include "TMVProvider.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

struct TCodeToCK {
  uint32_t Code;
  CK_RV Value;
};

// Every code a host may see is mapped to the CK_RV of its kind; codes not listed are failures.
const TCodeToCK kCodeToCK[] = {
    {MV_NTE_OK, CKR_OK},
    {MV_NTE_INVALID_PARAMETER, CKR_ARGUMENTS_BAD},
    {MV_NTE_BAD_HASH, CKR_ARGUMENTS_BAD},
    {MV_ERROR_INVALID_PARAMETER, CKR_ARGUMENTS_BAD},
    {MV_NTE_NO_KEY, CKR_KEY_HANDLE_INVALID},
    {MV_ERROR_INVALID_HANDLE, CKR_KEY_HANDLE_INVALID},
    {MV_NTE_BAD_LEN, CKR_DATA_LEN_RANGE},
    {MV_NTE_NO_MEMORY, CKR_HOST_MEMORY},
    {MV_NTE_USER_CANCELLED, CKR_FUNCTION_CANCELED},
};

void SetLastErrorOf(uint32_t code) {
  TZeltaRotPadroes& rp = QVRP;
  if (code != 0) ZLOG(ZLVL_ERROR, "Setando SetLastError=[%s]\n", rp.GetLastErrorMessage(static_cast<int>(code)));
  // Last, so that nothing the log does can change it.
  rp.SetLastError(static_cast<int>(code));
}

}  // namespace

bool mvConvResultNTE(uint32_t code) {
  SetLastErrorOf(code);
  return code == MV_NTE_OK;
}

CK_RV mvConvResulCK(uint32_t code) {
  SetLastErrorOf(code);
  for (const TCodeToCK& row : kCodeToCK)
    if (row.Code == code) return row.Value;
  return CKR_FUNCTION_FAILED;
}
