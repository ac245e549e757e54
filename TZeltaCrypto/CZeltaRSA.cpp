// RSA keys and the raw operation: import, init, clear, public and CRT private operation, private
// exponent and key generation.
#include "CZeltaRSA.h"

#include <cstring>

#include "CZeltaBigNum_Internal.h"
#include "CZeltaLog_Internal.h"
#include "CZeltaRSA_Internal.h"

// Log format shared by Init, Compute and GetExponentPrivate when HasPrepare is 0; it takes the
// context pointer and the flag.
static const char kNotPrepared[] = "Chave RSA n\xE3o foi preparada, CZeltaRSA=[%p] HasPrepare=[%d]\n";

// Does nothing with the context and always reports success.
TQVError CZeltaRSA_Start(CZeltaRSA* rsa) { return CZELTARSA_OK; }

// Reads one optional key number: nothing when absent, 2 (logged by the caller) on failure.
static bool ReadOptional(mpi* X, const uint8_t* data, uint16_t len) {
  if (data == nullptr || len == 0) return true;
  return mpi_read_binary(X, data, len) == 0;
}

TQVError CZeltaRSA_PrepareKey(CZeltaRSA* rsa, uint32_t keyBits, const uint8_t* module, uint16_t lenModule,
                              const uint8_t* exponentPublic, uint16_t lenExponentPublic, const uint8_t* prime1,
                              uint16_t lenPrime1, const uint8_t* prime2, uint16_t lenPrime2,
                              const uint8_t* primeDP, uint16_t lenPrimeDP, const uint8_t* primeDQ,
                              uint16_t lenPrimeDQ, const uint8_t* primeQP, uint16_t lenPrimeQP) {
  // The CRT parts may be null; only the context, module and exponent pointers are required.
  if (rsa == nullptr || module == nullptr || exponentPublic == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p] Module=[%p] ExponentPublic=[%p]\n",
         static_cast<void*>(rsa), static_cast<const void*>(module), static_cast<const void*>(exponentPublic));
    return CZELTARSA_ERR_PARAM;
  }
  // Lengths are compared in bits in 64-bit arithmetic: with keyBits 2048, the module and the
  // exponent may be up to 256 bytes each, and a shorter module is accepted.
  if ((uint64_t)lenModule * 8 > keyBits || (uint64_t)lenExponentPublic * 8 > keyBits) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, KeyBits=[%u] LenModule=[%d] LenExponentPublic=[%d]\n", keyBits,
         (int)lenModule, (int)lenExponentPublic);
    return CZELTARSA_ERR_PARAM;
  }
  // Resets the whole context, including Used, Generator, the flags and the caches RN, RP and RQ,
  // before any number is read.
  memset(rsa, 0, sizeof(*rsa));
  // All ten numbers are initialised together, so Clear can free every one of them whatever was
  // read.
  mpi* all[] = {&rsa->N, &rsa->E, &rsa->RN, &rsa->P, &rsa->Q, &rsa->DP, &rsa->DQ, &rsa->QP, &rsa->RP, &rsa->RQ};
  for (mpi* m : all) mpi_init(m);

  // Like the CRT parts, N and E stay as mpi_init left them when their length is zero.
  if (!ReadOptional(&rsa->N, module, lenModule)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyModulus, Module=[%p] LenModule=[%d]\n",
         static_cast<const void*>(module), (int)lenModule);
    return CZELTARSA_ERR_PARAM;
  }
  if (!ReadOptional(&rsa->E, exponentPublic, lenExponentPublic)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyExponetPublic, ExponentPublic=[%p] LenExponentPublic=[%d]\n",
         static_cast<const void*>(exponentPublic), (int)lenExponentPublic);
    return CZELTARSA_ERR_PARAM;
  }
  if (!ReadOptional(&rsa->P, prime1, lenPrime1)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyPrimeP, Prime1=[%p] Prime1Len=[%d]\n", static_cast<const void*>(prime1),
         (int)lenPrime1);
    return CZELTARSA_ERR_PARAM;
  }
  if (!ReadOptional(&rsa->Q, prime2, lenPrime2)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyPrimeQ, Prime2=[%p] LenPrime2=[%d]\n", static_cast<const void*>(prime2),
         (int)lenPrime2);
    return CZELTARSA_ERR_PARAM;
  }
  if (!ReadOptional(&rsa->DP, primeDP, lenPrimeDP)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyPrimeDP, PrimeDP=[%p] LenPrimeDP=[%d]\n",
         static_cast<const void*>(primeDP), (int)lenPrimeDP);
    return CZELTARSA_ERR_PARAM;
  }
  if (!ReadOptional(&rsa->DQ, primeDQ, lenPrimeDQ)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyPrimeDQ, PrimeDQ=[%p] LenPrimeDQ=[%d]\n",
         static_cast<const void*>(primeDQ), (int)lenPrimeDQ);
    return CZELTARSA_ERR_PARAM;
  }
  if (!ReadOptional(&rsa->QP, primeQP, lenPrimeQP)) {
    ZLOG(ZLVL_ERROR, "Falha ao importar keyPrimeQP, PrimeQP=[%p] LenPrimeQP=[%d]\n",
         static_cast<const void*>(primeQP), (int)lenPrimeQP);
    return CZELTARSA_ERR_PARAM;
  }
  // keyLen follows N as it was read, not lenModule or keyBits; the raw operations read and write
  // exactly that many bytes.
  rsa->keyLen = (uint16_t)mpi_size(&rsa->N);
  // Any failure above returns with HasPrepare still 0, so Init and Compute refuse the partly read
  // key.
  rsa->HasPrepare = 1;
  return CZELTARSA_OK;
}

TQVError CZeltaRSA_Init(CZeltaRSA* rsa, CZeltaRNG* generator, uint8_t isPrivateKey, uint32_t keyBits,
                        uint8_t encode) {
  if (rsa == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p]\n", static_cast<void*>(rsa));
    return CZELTARSA_ERR_PARAM;
  }
  if (rsa->HasPrepare == 0) {
    ZLOG(ZLVL_ERROR, kNotPrepared, static_cast<void*>(rsa), (int)rsa->HasPrepare);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  if (keyBits != 1024 && keyBits != 2048 && keyBits != 4096) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, KeyBits=[%u]\n", keyBits);
    return CZELTARSA_ERR_PARAM;
  }
  // The size checks run only after a Compute has succeeded and set Used. For 2048 bits, full is 32
  // and half is 16: N's n must be exactly 32, each CRT part's at least 16, RP's and RQ's at least
  // 32, and for a public key RN's at least 64, with E non-zero.
  if (rsa->Used) {
    const uint64_t full = keyBits / 64;
    const uint64_t half = keyBits / 128;
    bool ok = rsa->N.n == full;
    if (isPrivateKey) {
      ok = ok && rsa->P.n >= half && rsa->Q.n >= half && rsa->DP.n >= half && rsa->DQ.n >= half &&
           rsa->QP.n >= half && rsa->RP.n >= full && rsa->RQ.n >= full;
    } else {
      ok = ok && mpi_cmp_int(&rsa->E, 0) != 0 && rsa->RN.n >= 2 * full;
    }
    if (!ok) {
      ZLOG(ZLVL_ERROR, "Numeros da chave RSA menores que KeyBits=[%u]\n", keyBits);
      return CZELTARSA_ERR_KEY_NUMBERS;
    }
  }
  // Only these three fields change; the key numbers are left as they are.
  rsa->Generator = generator;
  rsa->IsPrivateKey = isPrivateKey;
  rsa->Encode = encode;
  return CZELTARSA_OK;
}

TQVError CZeltaRSA_Clear(CZeltaRSA* rsa) {
  // A null context counts as already cleared.
  if (rsa == nullptr) return CZELTARSA_OK;
  mpi* all[] = {&rsa->N, &rsa->E, &rsa->RN, &rsa->P, &rsa->Q, &rsa->DP, &rsa->DQ, &rsa->QP, &rsa->RP, &rsa->RQ};
  for (mpi* m : all) mpi_free(m);
  // After the wipe HasPrepare is 0, so the context must be prepared again before any use.
  mpi_zeroize(rsa, sizeof(*rsa));
  return CZELTARSA_OK;
}

// ---- raw operations ----

TQVError CZeltaRSA_RawPublic(CZeltaRSA* rsa, const uint8_t* in, uint8_t* out) {
  mpi T;
  mpi_init(&T);
  // The input is always keyLen bytes, and a value not below N is refused before the
  // exponentiation.
  int ret = mpi_read_binary(&T, in, rsa->keyLen);
  if (ret == 0 && mpi_cmp_mpi(&T, &rsa->N) >= 0) {
    ZLOG(ZLVL_ERROR, "Dados de entrada maiores que o modulo da chave\n");
    ret = MPI_ERR_BAD_INPUT;
  }
  // RN goes along with N as its cache. out may be the same buffer as in, because the input has
  // already been read into T.
  if (ret == 0) ret = mpi_exp_mod(&rsa->Hook, &T, &T, &rsa->E, &rsa->N, &rsa->RN, 0);
  if (ret == 0) ret = mpi_write_binary(&T, out, rsa->keyLen);
  mpi_free(&T);
  // Every failure, bad input included, becomes CZELTARSA_ERR_NOT_ALLOWED; ret shows only in the
  // log.
  if (ret != 0) {
    ZLOG(ZLVL_ERROR, "Falha na operacao RSA publica, ret=[%d]\n", ret);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  return CZELTARSA_OK;
}

TQVError CZeltaRSA_RawPrivate(CZeltaRSA* rsa, const uint8_t* in, uint8_t* out) {
  // A zero in any of the five CRT parts refuses the operation, so a key holding only N and E
  // cannot take this path.
  const mpi* parts[] = {&rsa->P, &rsa->Q, &rsa->DP, &rsa->DQ, &rsa->QP};
  for (const mpi* m : parts) {
    if (mpi_cmp_int(m, 0) == 0) {
      ZLOG(ZLVL_ERROR, "Chave RSA sem a parte privada, CZeltaRSA=[%p]\n", static_cast<void*>(rsa));
      return CZELTARSA_ERR_NOT_ALLOWED;
    }
  }
  mpi T, M1, M2, H;
  mpi* all[] = {&T, &M1, &M2, &H};
  for (mpi* m : all) mpi_init(m);
  mpi_abort_hook* hook = &rsa->Hook;
  int ret = mpi_read_binary(&T, in, rsa->keyLen);
  if (ret == 0 && mpi_cmp_mpi(&T, &rsa->N) >= 0) {
    ZLOG(ZLVL_ERROR, "Dados de entrada maiores que o modulo da chave\n");
    ret = MPI_ERR_BAD_INPUT;
  }
  // m1 = c^DP mod P, m2 = c^DQ mod Q, h = (m1 - m2)*QP mod P, m = m2 + h*Q
  if (ret == 0) ret = mpi_exp_mod(hook, &M1, &T, &rsa->DP, &rsa->P, &rsa->RP, 0);
  if (ret == 0) ret = mpi_exp_mod(hook, &M2, &T, &rsa->DQ, &rsa->Q, &rsa->RQ, 0);
  // M1 - M2 may be negative; it is reduced mod P only after the multiplication by QP.
  if (ret == 0) ret = mpi_sub_mpi(&H, &M1, &M2);
  if (ret == 0) ret = mpi_mul_mpi(hook, &T, &H, &rsa->QP);
  if (ret == 0) ret = mpi_mod_mpi(hook, &H, &T, &rsa->P);
  if (ret == 0) ret = mpi_mul_mpi(hook, &T, &H, &rsa->Q);
  if (ret == 0) ret = mpi_add_mpi(&T, &T, &M2);
  if (ret == 0) ret = mpi_write_binary(&T, out, rsa->keyLen);
  // The temporaries are freed on every path, success or failure.
  for (mpi* m : all) mpi_free(m);
  if (ret != 0) {
    ZLOG(ZLVL_ERROR, "Falha na operacao RSA privada, ret=[%d]\n", ret);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  return CZELTARSA_OK;
}

TQVError CZeltaRSA_Compute(CZeltaRSA* rsa, TZeltaCryptoCipherMode mode, const uint8_t* input, uint16_t lenInput,
                           uint8_t* output, uint16_t* lenOutput) {
  if (rsa == nullptr || input == nullptr || output == nullptr || lenOutput == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p] DataInput=[%p] DataOutput=[%p] LenDataOutput=[%p]\n",
         static_cast<void*>(rsa), static_cast<const void*>(input), static_cast<void*>(output),
         static_cast<void*>(lenOutput));
    return CZELTARSA_ERR_PARAM;
  }
  if (rsa->HasPrepare == 0 || rsa->keyLen == 0) {
    ZLOG(ZLVL_ERROR, kNotPrepared, static_cast<void*>(rsa), (int)rsa->HasPrepare);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  const uint16_t k = rsa->keyLen;
  // Only CZELTARSA_MODE_RAW_PKCS15 involves padding; any other mode is a raw operation on exactly
  // keyLen bytes.
  const bool padded = mode == CZELTARSA_MODE_RAW_PKCS15;
  TQVError ret;
  // With Encode set, the input is first padded into output and then transformed in place, so
  // output must hold keyLen bytes and lenInput need not equal keyLen.
  if (padded && rsa->Encode) {
    uint16_t len = 0;
    ret = CZeltaRSA_PaddingPKCS15(rsa, mode, input, lenInput, output, &len);
    if (ret != CZELTARSA_OK) return ret;
    // IsPrivateKey comes from Init; after PrepareKey alone it is 0, so the public operation runs.
    ret = rsa->IsPrivateKey ? CZeltaRSA_RawPrivate(rsa, output, output) : CZeltaRSA_RawPublic(rsa, output, output);
    if (ret != CZELTARSA_OK) return ret;
    *lenOutput = k;
  } else {
    // Without Encode, both paths take exactly one block of keyLen bytes.
    if (lenInput != k) {
      ZLOG(ZLVL_ERROR, "Tamanho de entrada LenDataInput=[%d] diferente de CZeltaRSA->keyLen=[%d]\n", (int)lenInput,
           (int)k);
      return CZELTARSA_ERR_NOT_ALLOWED;
    }
    if (!padded) {
      ret = rsa->IsPrivateKey ? CZeltaRSA_RawPrivate(rsa, input, output) : CZeltaRSA_RawPublic(rsa, input, output);
      if (ret != CZELTARSA_OK) return ret;
      *lenOutput = k;
    } else {
      // the plain block stays in limb storage, wiped on release
      const size_t limbs = (k + 7) / 8;
      uint64_t* block = mpi_limbs_alloc(limbs);
      if (block == nullptr) return CZELTARSA_ERR_NOT_ALLOWED;
      uint8_t* plain = reinterpret_cast<uint8_t*>(block);
      ret = rsa->IsPrivateKey ? CZeltaRSA_RawPrivate(rsa, input, plain) : CZeltaRSA_RawPublic(rsa, input, plain);
      uint16_t len = 0;
      // The padding routine reads the recovered block and writes the payload to output, setting
      // len.
      if (ret == CZELTARSA_OK) ret = CZeltaRSA_PaddingPKCS15(rsa, mode, plain, k, output, &len);
      // Released whether the operation succeeded or not, before the result is checked.
      mpi_limbs_release(block, limbs);
      if (ret != CZELTARSA_OK) return ret;
      *lenOutput = len;
    }
  }
  // Used is set only after a successful operation, which turns on the size checks in Init.
  rsa->Used = 1;
  return CZELTARSA_OK;
}

// ---- private exponent ----

// D = E^-1 mod lcm(P - 1, Q - 1); MPI_ERR_NOT_ACCEPTABLE when E has no inverse.
static int rsa_private_exponent(mpi_abort_hook* hook, mpi* D, const mpi* E, const mpi* P, const mpi* Q) {
  mpi P1, Q1, H, G, L;
  mpi* all[] = {&P1, &Q1, &H, &G, &L};
  for (mpi* m : all) mpi_init(m);
  // Example with P = 5, Q = 3: H = 8, G = 2, L = 4, and for E = 3, D = 3^-1 mod 4 = 3.
  int ret = mpi_sub_int(&P1, P, 1);
  if (ret == 0) ret = mpi_sub_int(&Q1, Q, 1);
  if (ret == 0) ret = mpi_mul_mpi(hook, &H, &P1, &Q1);
  if (ret == 0) ret = mpi_gcd(&G, &P1, &Q1);
  // The remainder is not wanted, so null is passed for it.
  if (ret == 0) ret = mpi_div_mpi(hook, &L, nullptr, &H, &G);
  if (ret == 0) ret = mpi_inv_mod(hook, D, E, &L);
  for (mpi* m : all) mpi_free(m);
  return ret;
}

TQVError CZeltaRSA_GetExponentPrivate(CZeltaRSA* rsa, uint8_t* output, uint16_t* lenOutput) {
  if (rsa == nullptr || output == nullptr || lenOutput == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CZeltaRSA=[%p] ExponentPrivate=[%p] LenRetExponentPrivate=[%p]\n",
         static_cast<void*>(rsa), static_cast<void*>(output), static_cast<void*>(lenOutput));
    return CZELTARSA_ERR_PARAM;
  }
  if (rsa->HasPrepare == 0) {
    ZLOG(ZLVL_ERROR, kNotPrepared, static_cast<void*>(rsa), (int)rsa->HasPrepare);
    return CZELTARSA_ERR_NOT_ALLOWED;
  }
  // lenOutput is read as the buffer size and, on success, overwritten with keyLen.
  if (*lenOutput < rsa->keyLen) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, LenRetExponentPrivate=[%d] < CZeltaRSA->keyLen=[%d]\n", (int)*lenOutput,
         (int)rsa->keyLen);
    return CZELTARSA_ERR_PARAM;
  }
  // P and Q must be above 1 and E non-zero, or P - 1 or Q - 1 would not be positive.
  if (mpi_cmp_int(&rsa->P, 1) <= 0 || mpi_cmp_int(&rsa->Q, 1) <= 0 || mpi_cmp_int(&rsa->E, 0) == 0) {
    ZLOG(ZLVL_ERROR, "Parametros da chave RSA invalidos para o expoente privado\n");
    return CZELTARSA_ERR_KEY_PARAM;
  }
  mpi D;
  mpi_init(&D);
  // D is worked out again on each call and never kept in the context.
  int ret = rsa_private_exponent(&rsa->Hook, &D, &rsa->E, &rsa->P, &rsa->Q);
  if (ret == 0) ret = mpi_write_binary(&D, output, rsa->keyLen);
  mpi_free(&D);
  if (ret != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao calcular o expoente privado, ret=[%d]\n", ret);
    return CZELTARSA_ERR_KEY_PARAM;
  }
  *lenOutput = rsa->keyLen;
  return CZELTARSA_OK;
}

// ---- key generation ----

// 0: P and Q make a key (D filled); MPI_ERR_NOT_ACCEPTABLE: draw another Q; else an error.
static int rsa_check_pair(mpi_abort_hook* hook, const mpi* P, const mpi* Q, const mpi* E, uint32_t keyBits, mpi* D) {
  mpi T, P1, Q1, H;
  mpi* all[] = {&T, &P1, &Q1, &H};
  for (mpi* m : all) mpi_init(m);
  int ret = mpi_sub_mpi(&T, P, Q);
  // primes too close together make N easy to factor
  if (ret == 0 && mpi_bitlen(&T) <= keyBits / 2 - 99) ret = MPI_ERR_NOT_ACCEPTABLE;
  if (ret == 0) ret = mpi_sub_int(&P1, P, 1);
  if (ret == 0) ret = mpi_sub_int(&Q1, Q, 1);
  if (ret == 0) ret = mpi_mul_mpi(hook, &H, &P1, &Q1);
  if (ret == 0) ret = mpi_gcd(&T, E, &H);
  // E must be coprime to (P - 1)(Q - 1), or no inverse exists; this is tested before D is
  // computed.
  if (ret == 0 && mpi_cmp_int(&T, 1) != 0) ret = MPI_ERR_NOT_ACCEPTABLE;
  if (ret == 0) ret = rsa_private_exponent(hook, D, E, P, Q);
  // a short D would allow Wiener-type attacks
  if (ret == 0 && mpi_bitlen(D) <= (keyBits + 1) / 2) ret = MPI_ERR_NOT_ACCEPTABLE;
  for (mpi* m : all) mpi_free(m);
  return ret;
}

// thread_local: a limit set through CZeltaRSA_SetGenMaxDraws holds only for the calling thread.
static thread_local uint32_t genMaxDraws = 0;  // 0: CZELTARSA_GEN_MAX_DRAWS

// Zero brings back the default CZELTARSA_GEN_MAX_DRAWS.
void CZeltaRSA_SetGenMaxDraws(uint32_t draws) { genMaxDraws = draws; }

// 0 when gcd(E, P - 1) = 1; MPI_ERR_NOT_ACCEPTABLE when not (or P below 2); else an error.
static int rsa_check_prime(const mpi* P, const mpi* E) {
  mpi T;
  mpi_init(&T);
  int ret = mpi_sub_int(&T, P, 1);
  if (ret == 0 && mpi_cmp_int(&T, 0) <= 0) ret = MPI_ERR_NOT_ACCEPTABLE;
  if (ret == 0) ret = mpi_gcd(&T, E, &T);
  if (ret == 0 && mpi_cmp_int(&T, 1) != 0) ret = MPI_ERR_NOT_ACCEPTABLE;
  mpi_free(&T);
  return ret;
}

TQVError CZeltaRSA_GeneratePrivateKey(CZeltaRSA* rsa, CZeltaRNG* generator, uint32_t keyBits, mpi* D,
                                      RSAGenParam param) {
  if (rsa == nullptr || generator == nullptr || D == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, PrivateKey=[%p] CZeltaRNG=[%p]\n", static_cast<void*>(rsa),
         static_cast<void*>(generator));
    return CZELTARSA_ERR_PARAM;
  }
  if (keyBits != 1024 && keyBits != 2048 && keyBits != 4096) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, KeyBits=[%u]\n", keyBits);
    return CZELTARSA_ERR_PARAM;
  }
  // an even exponent never has an inverse: the search would not end
  if (param.ExponentPublic < 3 || (param.ExponentPublic & 1) == 0) {
    ZLOG(ZLVL_ERROR, "Expoente publico invalido, ExponentPublic=[%u]\n", param.ExponentPublic);
    return CZELTARSA_ERR_KEY_PARAM;
  }
  // Flag bit 0 keeps the P already in the context and bit 1 keeps the Q; a kept prime is tested
  // once and never drawn again.
  const bool keepP = (param.Flags & 1) != 0;
  const bool keepQ = (param.Flags & 2) != 0;
  // Keys above 1024 bits pass MPI_GEN_PRIME_FLAG_LOW_ERR to mpi_gen_prime; 1024-bit keys pass no
  // flag.
  const int primeFlags = keyBits > 1024 ? MPI_GEN_PRIME_FLAG_LOW_ERR : 0;
  mpi_abort_hook* hook = &rsa->Hook;
  // Both loops share this limit: with maxDraws 1, a single refused P or Q ends the search.
  const uint32_t maxDraws = genMaxDraws != 0 ? genMaxDraws : CZELTARSA_GEN_MAX_DRAWS;
  int ret = mpi_lset(&rsa->E, param.ExponentPublic);
  // A P with gcd(E, P - 1) > 1 fits no Q: P is drawn again (a given P is refused), a bounded
  // number of times, since an exponent may share a factor with most P - 1.
  for (uint32_t draw = 0; ret == 0; draw++) {
    if (!keepP) ret = mpi_gen_prime(hook, &rsa->P, keyBits / 2, primeFlags, generator);
    if (ret == 0) ret = rsa_check_prime(&rsa->P, &rsa->E);
    // Any result other than a refused P ends the loop: 0 keeps this P, and an error is reported
    // below.
    if (ret != MPI_ERR_NOT_ACCEPTABLE || keepP) break;
    if (draw + 1 >= maxDraws) {
      ZLOG(ZLVL_ERROR, "Nenhum P aceito pelo expoente publico apos Draws=[%u]\n", maxDraws);
      break;
    }
    // Reset so that the loop condition lets the next draw run.
    ret = 0;
  }
  for (uint32_t draw = 0; ret == 0; draw++) {
    // A drawn Q replaces the previous one; for an accepted pair the check also fills D.
    if (!keepQ) ret = mpi_gen_prime(hook, &rsa->Q, keyBits / 2, primeFlags, generator);
    if (ret != 0) break;
    ret = rsa_check_pair(hook, &rsa->P, &rsa->Q, &rsa->E, keyBits, D);
    if (ret != MPI_ERR_NOT_ACCEPTABLE) break;
    // given primes that do not fit cannot be fixed by drawing again
    if (keepQ) break;
    if (draw + 1 >= maxDraws) {
      ZLOG(ZLVL_ERROR, "Nenhum Q aceito para o P apos Draws=[%u]\n", maxDraws);
      break;
    }
    ret = 0;
  }
  // P ends up the larger prime, so QP = Q^-1 mod P fits the CRT order used in
  // CZeltaRSA_RawPrivate.
  if (ret == 0 && mpi_cmp_mpi(&rsa->P, &rsa->Q) < 0) mpi_swap(&rsa->P, &rsa->Q);
  mpi T;
  mpi_init(&T);
  // N, DP and DQ come from the final P, Q and D; D itself stays with the caller.
  if (ret == 0) ret = mpi_mul_mpi(hook, &rsa->N, &rsa->P, &rsa->Q);
  if (ret == 0) ret = mpi_sub_int(&T, &rsa->P, 1);
  if (ret == 0) ret = mpi_mod_mpi(hook, &rsa->DP, D, &T);
  if (ret == 0) ret = mpi_sub_int(&T, &rsa->Q, 1);
  if (ret == 0) ret = mpi_mod_mpi(hook, &rsa->DQ, D, &T);
  if (ret == 0) ret = mpi_inv_mod(hook, &rsa->QP, &rsa->Q, &rsa->P);
  mpi_free(&T);
  if (ret != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao gerar a chave RSA, KeyBits=[%u] ret=[%d]\n", keyBits, ret);
    // A refused prime, pair or exponent, exhausted draws included, gives CZELTARSA_ERR_KEY_PARAM;
    // any other failure gives CZELTARSA_ERR_NOT_ALLOWED.
    return ret == MPI_ERR_NOT_ACCEPTABLE ? CZELTARSA_ERR_KEY_PARAM : CZELTARSA_ERR_NOT_ALLOWED;
  }
  // the caches belong to the old numbers
  mpi_free(&rsa->RN);
  mpi_free(&rsa->RP);
  mpi_free(&rsa->RQ);
  // keyLen is taken again from the new N, as in PrepareKey.
  rsa->keyLen = (uint16_t)mpi_size(&rsa->N);
  rsa->HasPrepare = 1;
  return CZELTARSA_OK;
}
