// The library as a whole: C_Initialize, C_Finalize, C_GetInfo, and random numbers drawn from the
// process generator (QVRP), to which C_SeedRandom adds the caller's seed.
#include <cstring>

#include <sys/random.h>

#include "CZeltaSHA512.h"
#include "TQVInternalSessionPKCS11.h"
#include "TQVInternalVarnPKCS11.h"
#include "TQVNamesPKCS11.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRandom.h"
#include "TZeltaRotPadroes.h"

namespace {

// Copied by C_GetInfo into a 32-byte CK_INFO field with trailing spaces and no terminator.
const char kManufacturerID[] = "Corvane Tecnologia";
const char kLibraryDescription[] = "Tokora PKCS#11 Library";

// Logs the closing trace with the result's description and returns the result unchanged, so each
// return point logs exactly once.
CK_RV Leave(const char* name, CK_RV result) {
  ZLOG(ZLVL_TRACE, "</%s %s>\n", name, GetResultDesc(result));
  return result;
}

}  // namespace

// pInitArgs is only logged. A second call logs an error but still returns CKR_OK and leaves the
// flag set.
CK_RV TQVInternalVarnPKCS11::C_Initialize(CK_VOID_PTR pInitArgs) {
  ZLOG(ZLVL_TRACE, "<%s pInitArgs=[%p]>\n", __func__, pInitArgs);
  ZTRACE();
  // No application mutex callbacks are used: the module always takes its own lock.
  if (IsInitialized) {
    ZLOG(ZLVL_ERROR, "Library already initialized.\n");
  } else {
    IsInitialized = 1;
    ZLOG(ZLVL_INFO, "Successful start library.\n");
  }
  return Leave(__func__, CKR_OK);
}

// Every session is closed through C_CloseAllSessions while IsInitialized is still set. After that,
// a second C_Finalize returns CKR_CRYPTOKI_NOT_INITIALIZED.
CK_RV TQVInternalVarnPKCS11::C_Finalize(CK_VOID_PTR pReserved) {
  ZLOG(ZLVL_TRACE, "<%s pReserved=[%p]>\n", __func__, pReserved);
  ZTRACE();
  if (!IsInitialized) {
    ZLOG(ZLVL_ERROR, "Library not initialized.\n");
    return Leave(__func__, CKR_CRYPTOKI_NOT_INITIALIZED);
  }
  C_CloseAllSessions(0, 1);
  IsInitialized = 0;
  ZLOG(ZLVL_INFO, "Successful close library.\n");
  return Leave(__func__, CKR_OK);
}

CK_RV TQVInternalVarnPKCS11::C_GetInfo(CK_INFO_PTR pInfo) {
  ZLOG(ZLVL_TRACE, "<%s pInfo=[%p]>\n", __func__, static_cast<void*>(pInfo));
  ZTRACE();
  if (!pInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pInfo=[%p]\n", static_cast<void*>(pInfo));
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  TZeltaRotPadroes& rp = QVRP;
  // Zeroes the whole structure, including any reserved bytes, before the fixed fields are filled.
  memset(pInfo, 0, sizeof(*pInfo));
  // The reported versions are constants: Cryptoki 2.20 and library 2.0.
  pInfo->cryptokiVersion.major = 2;
  pInfo->cryptokiVersion.minor = 20;
  rp.strcpy_RPadding(reinterpret_cast<char*>(pInfo->manufacturerID), kManufacturerID, sizeof(pInfo->manufacturerID),
                     ' ');
  pInfo->flags = 0;
  rp.strcpy_RPadding(reinterpret_cast<char*>(pInfo->libraryDescription), kLibraryDescription,
                     sizeof(pInfo->libraryDescription), ' ');
  pInfo->libraryVersion.major = 2;
  pInfo->libraryVersion.minor = 0;
  ZLOG(ZLVL_INFO, "cryptokiVersion......: [%d.%d]\n", pInfo->cryptokiVersion.major, pInfo->cryptokiVersion.minor);
  // The precision of 32 is needed because the padded fields carry no NUL terminator.
  ZLOG(ZLVL_INFO, "manufacturerID.......: [%.*s]\n", 32, reinterpret_cast<const char*>(pInfo->manufacturerID));
  ZLOG(ZLVL_INFO, "flags................: [0x%08X]\n", static_cast<unsigned>(pInfo->flags));
  ZLOG(ZLVL_INFO, "libraryDescription...: [%.*s]\n", 32, reinterpret_cast<const char*>(pInfo->libraryDescription));
  ZLOG(ZLVL_INFO, "libraryVersion.......: [%d.%d]\n", pInfo->libraryVersion.major, pInfo->libraryVersion.minor);
  return Leave(__func__, CKR_OK);
}

// The session is only logged. A null pSeed is accepted when ulSeedLen is 0; then only the old
// block and fresh output are hashed.
CK_RV TQVInternalVarnPKCS11::C_SeedRandom(TQVInternalSessionPKCS11* session, const CK_BYTE* pSeed,
                                          CK_ULONG ulSeedLen) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p], pSeed=[%p], ulSeedLen=[%lu]>\n", __func__,
       static_cast<void*>(session), static_cast<const void*>(pSeed), ulSeedLen);
  ZTRACE();
  if (!pSeed && ulSeedLen > 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, pSeed=[%p] ulSeedLen=[%lu]\n", static_cast<const void*>(pSeed), ulSeedLen);
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  // The new seed block hashes the old one, fresh output of the generator and the caller's seed,
  // so the caller's bytes add to the state and can never replace it.
  TZeltaRotPadroes& rp = QVRP;
  uint8_t fresh[QVRP_SEED_BLOCK_SIZE];
  // 64 bytes is one SHA-512 digest; the static_assert below ties it to the seed block size.
  uint8_t digest[64];
  CZeltaSHA512 hash;
  bool ok = false;
  {
    // The lock keeps any other draw from running between reading SeedBlock and re-initialising
    // RandomContext.
    TZeltaMutexGuard hold(rp.Mutex);
    // getrandom is tried only when the generator fails. If both fail, ok stays false, SeedBlock is
    // left unchanged and the call returns CKR_FUNCTION_FAILED.
    if (!TZeltaRandom_Generate(rp.RandomContext, fresh, sizeof(fresh)) &&
        getrandom(fresh, sizeof(fresh), 0) != static_cast<ssize_t>(sizeof(fresh))) {
      ZLOG(ZLVL_ERROR, "Falha ao obter dados aleatorios para C_SeedRandom\n");
    } else if (CZeltaSHA512_Init(&hash, 0) && CZeltaSHA512_Update(&hash, rp.SeedBlock, sizeof(rp.SeedBlock)) &&
               CZeltaSHA512_Update(&hash, fresh, sizeof(fresh)) &&
               (ulSeedLen == 0 || CZeltaSHA512_Update(&hash, pSeed, ulSeedLen)) &&
               CZeltaSHA512_Final(&hash, digest)) {
      static_assert(sizeof(digest) == QVRP_SEED_BLOCK_SIZE, "the seed block takes one SHA-512 digest");
      memcpy(rp.SeedBlock, digest, sizeof(rp.SeedBlock));
      // SeedBlock is already replaced at this point, so a failing TZeltaRandom_Init still changes
      // the block while the call reports failure.
      ok = TZeltaRandom_Init(rp.RandomContext, rp.SeedBlock, sizeof(rp.SeedBlock));
    }
  }
  // Runs on every path and after the lock is released, so no copy of the state or the digest stays
  // on the stack.
  explicit_bzero(fresh, sizeof(fresh));
  explicit_bzero(digest, sizeof(digest));
  explicit_bzero(&hash, sizeof(hash));
  if (!ok) return Leave(__func__, CKR_FUNCTION_FAILED);
  // Set only after a successful re-seed.
  IsRandomSeeded = 1;
  return Leave(__func__, CKR_OK);
}

// Needs a non-null session even though it is only logged. A zero length returns CKR_OK before the
// generator is touched.
CK_RV TQVInternalVarnPKCS11::C_GenerateRandom(TQVInternalSessionPKCS11* session, CK_BYTE_PTR RandomData,
                                              CK_ULONG ulRandomLen) {
  ZLOG(ZLVL_TRACE, "<%s QVInternalSessionPKCS11=[%p], RandomData=[%p], ulRandomLen=[%lu]>\n", __func__,
       static_cast<void*>(session), static_cast<void*>(RandomData), ulRandomLen);
  ZTRACE();
  if (!session || (!RandomData && ulRandomLen > 0)) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, QVInternalSessionPKCS11=[%p] RandomData=[%p] ulRandomLen=[%lu]\n",
         static_cast<void*>(session), static_cast<void*>(RandomData), ulRandomLen);
    return Leave(__func__, CKR_ARGUMENTS_BAD);
  }
  if (ulRandomLen == 0) {
    ZLOG(ZLVL_WARN, "ulRandomLen na C_GenerateRandom igual a zero, apenas retorna sucesso mas nao executa nada\n");
    return Leave(__func__, CKR_OK);
  }
  // Drawn in pieces the generator takes in one request; the bytes are never logged.
  CK_ULONG done = 0;
  while (done < ulRandomLen) {
    // Requests are capped at 0x10000 bytes. For example, 150000 bytes are drawn as 65536, 65536
    // and 18928.
    const uint32_t piece = ulRandomLen - done > 0x10000 ? 0x10000 : static_cast<uint32_t>(ulRandomLen - done);
    TZeltaMemory drawn;
    const uint32_t got = QVRP.RandomGenerateBuffer(&drawn, piece, true);
    // On a short draw, the piece and the bytes already copied to the caller are both wiped, so no
    // partial output is returned with CKR_FUNCTION_FAILED.
    if (got != piece || drawn.Count() != piece) {
      if (drawn.FileData) explicit_bzero(drawn.FileData, drawn.Count());
      explicit_bzero(RandomData, done);
      ZLOG(ZLVL_ERROR, "Falha na RandomGenerateBuffer, ulRandomLen=[%lu]\n", ulRandomLen);
      return Leave(__func__, CKR_FUNCTION_FAILED);
    }
    memcpy(RandomData + done, drawn.FileData, piece);
    // The intermediate buffer is wiped once its bytes are in the caller's buffer.
    explicit_bzero(drawn.FileData, piece);
    done += piece;
  }
  return Leave(__func__, CKR_OK);
}
