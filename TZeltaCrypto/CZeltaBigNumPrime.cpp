// Big numbers: binary GCD, modular inverse (extended binary algorithm), random numbers from the
// module's generator, primality (trial division and Miller-Rabin) and prime generation.
#include "CZeltaBigNum.h"
#include "CZeltaBigNum_Internal.h"
#include "CZeltaRNG.h"

// ---- gcd and inverse ----

int mpi_gcd(mpi* G, const mpi* A, const mpi* B) {
  if (G == nullptr || A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  mpi TA, TB;
  mpi_init(&TA);
  mpi_init(&TB);
  int ret = mpi_copy(&TA, A);
  if (ret == 0) ret = mpi_copy(&TB, B);
  if (ret == 0) {
    TA.s = 1;
    TB.s = 1;
    if (mpi_is_zero(&TA)) {
      ret = mpi_copy(G, &TB);
    } else if (mpi_is_zero(&TB)) {
      ret = mpi_copy(G, &TA);
    } else {
      // common power of two, then Stein's subtraction on odd values
      size_t lz = mpi_lsb(&TA);
      size_t lzt = mpi_lsb(&TB);
      if (lzt < lz) lz = lzt;
      ret = mpi_shift_r(&TA, lz);
      if (ret == 0) ret = mpi_shift_r(&TB, lz);
      while (ret == 0 && !mpi_is_zero(&TA)) {
        ret = mpi_shift_r(&TA, mpi_lsb(&TA));
        if (ret == 0) ret = mpi_shift_r(&TB, mpi_lsb(&TB));
        if (ret != 0) break;
        if (mpi_cmp_mpi(&TA, &TB) >= 0) {
          ret = mpi_sub_abs(&TA, &TA, &TB);
          if (ret == 0) ret = mpi_shift_r(&TA, 1);
        } else {
          ret = mpi_sub_abs(&TB, &TB, &TA);
          if (ret == 0) ret = mpi_shift_r(&TB, 1);
        }
      }
      if (ret == 0) ret = mpi_shift_l(&TB, lz);
      if (ret == 0) ret = mpi_copy(G, &TB);
    }
  }
  mpi_free(&TA);
  mpi_free(&TB);
  return ret;
}

// Halves the pair (U1, U2) of the binary extended algorithm: when either is odd, first
// U1 += TB and U2 -= TA, which keeps U1*TA - U2*TB unchanged and makes both even.
static int mpi_inv_halve(mpi* U1, mpi* U2, const mpi* TA, const mpi* TB) {
  int ret = 0;
  if ((mpi_get_bit(U1, 0) | mpi_get_bit(U2, 0)) != 0) {
    ret = mpi_add_mpi(U1, U1, TB);
    if (ret == 0) ret = mpi_sub_mpi(U2, U2, TA);
  }
  if (ret == 0) ret = mpi_shift_r(U1, 1);
  if (ret == 0) ret = mpi_shift_r(U2, 1);
  return ret;
}

int mpi_inv_mod(mpi_abort_hook* hook, mpi* X, const mpi* A, const mpi* N) {
  if (X == nullptr || A == nullptr || N == nullptr) return MPI_ERR_BAD_INPUT;
  if (mpi_cmp_int(N, 1) <= 0) return MPI_ERR_BAD_INPUT;
  mpi G, TA, TU, U1, U2, TB, TV, V1, V2;
  mpi* all[] = {&G, &TA, &TU, &U1, &U2, &TB, &TV, &V1, &V2};
  for (mpi* m : all) mpi_init(m);
  int ret = mpi_gcd(&G, A, N);
  if (ret == 0 && mpi_cmp_int(&G, 1) != 0) ret = MPI_ERR_NOT_ACCEPTABLE;
  if (ret == 0) ret = mpi_mod_mpi(hook, &TA, A, N);
  if (ret == 0) ret = mpi_copy(&TU, &TA);
  if (ret == 0) ret = mpi_copy(&TB, N);
  if (ret == 0) ret = mpi_copy(&TV, N);
  if (ret == 0) ret = mpi_lset(&U1, 1);
  if (ret == 0) ret = mpi_lset(&U2, 0);
  if (ret == 0) ret = mpi_lset(&V1, 0);
  if (ret == 0) ret = mpi_lset(&V2, 1);
  // invariants: U1*TA - U2*TB = TU and V1*TA - V2*TB = TV
  while (ret == 0) {
    while (ret == 0 && mpi_get_bit(&TU, 0) == 0) {
      ret = mpi_shift_r(&TU, 1);
      if (ret == 0) ret = mpi_inv_halve(&U1, &U2, &TA, &TB);
    }
    while (ret == 0 && mpi_get_bit(&TV, 0) == 0) {
      ret = mpi_shift_r(&TV, 1);
      if (ret == 0) ret = mpi_inv_halve(&V1, &V2, &TA, &TB);
    }
    if (ret != 0) break;
    if (mpi_cmp_mpi(&TU, &TV) >= 0) {
      ret = mpi_sub_mpi(&TU, &TU, &TV);
      if (ret == 0) ret = mpi_sub_mpi(&U1, &U1, &V1);
      if (ret == 0) ret = mpi_sub_mpi(&U2, &U2, &V2);
    } else {
      ret = mpi_sub_mpi(&TV, &TV, &TU);
      if (ret == 0) ret = mpi_sub_mpi(&V1, &V1, &U1);
      if (ret == 0) ret = mpi_sub_mpi(&V2, &V2, &U2);
    }
    if (ret == 0 && mpi_is_zero(&TU)) break;
  }
  // TV is now 1, so V1 is the inverse up to a multiple of N
  if (ret == 0) ret = mpi_mod_mpi(hook, &V1, &V1, N);
  if (ret == 0) ret = mpi_copy(X, &V1);
  for (mpi* m : all) mpi_free(m);
  return ret;
}

// ---- random numbers ----

int mpi_fill_random(mpi* X, size_t size, CZeltaRNG* rng) {
  if (X == nullptr || rng == nullptr) return MPI_ERR_BAD_INPUT;
  size_t limbs = (size + MPI_LIMB_BYTES - 1) / MPI_LIMB_BYTES;
  if (limbs > MPI_MAX_LIMBS) return MPI_ERR_ALLOC_FAILED;
  int ret = mpi_lset(X, 0);
  if (ret == 0) ret = mpi_grow(X, limbs);
  if (ret != 0 || size == 0) return ret;
  // the bytes go right-aligned into the limb storage and are then read as big-endian
  uint8_t* bytes = reinterpret_cast<uint8_t*>(X->p);
  size_t offset = limbs * MPI_LIMB_BYTES - size;
  if (CZeltaRNG_Random(rng, bytes + offset, (uint32_t)size, 0) != 1) {
    mpi_lset(X, 0);
    return MPI_ERR_RNG_FAILED;
  }
  // byte-reverse the whole block: big-endian bytes become little-endian limbs
  size_t total = limbs * MPI_LIMB_BYTES;
  for (size_t i = 0; i < total / 2; i++) {
    uint8_t t = bytes[i];
    bytes[i] = bytes[total - 1 - i];
    bytes[total - 1 - i] = t;
  }
  return 0;
}

// ---- primality ----

static const uint16_t kSmallPrimes[] = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,  79,
    83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191,
    193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283, 293, 307, 311,
    313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383, 389, 397, 401, 409, 419, 421, 431, 433, 439,
    443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503, 509, 521, 523, 541, 547, 557, 563, 569, 571, 577,
    587, 593, 599, 601, 607, 613, 617, 619, 631, 641, 643, 647, 653, 659, 661, 673, 677, 683, 691, 701, 709,
    719, 727, 733, 739, 743, 751, 757, 761, 769, 773, 787, 797, 809, 811, 821, 823, 827, 829, 839, 853, 857,
    859, 863, 877, 881, 883, 887, 907, 911, 919, 929, 937, 941, 947, 953, 967, 971, 977, 983, 991, 997};

// 0: no small factor (go on testing); 1: X is itself one of the small primes or 2;
// MPI_ERR_NOT_ACCEPTABLE: 0, 1, even or divisible by a small prime.
static int mpi_check_small_factors(const mpi* X) {
  if (mpi_cmp_int(X, 2) == 0) return 1;
  if (mpi_cmp_int(X, 1) <= 0 || mpi_get_bit(X, 0) == 0) return MPI_ERR_NOT_ACCEPTABLE;
  for (uint16_t p : kSmallPrimes) {
    if (mpi_cmp_int(X, p) == 0) return 1;
    uint64_t r = mpi_limbs_mod_1(X->p, mpi_limbs(X), p);
    if (r == 0) return MPI_ERR_NOT_ACCEPTABLE;
  }
  return 0;
}

int mpi_miller_rabin(mpi_abort_hook* hook, const mpi* X, int rounds, CZeltaRNG* rng) {
  if (X == nullptr || rng == nullptr) return MPI_ERR_BAD_INPUT;
  mpi W, R, T, A, RR;
  mpi* all[] = {&W, &R, &T, &A, &RR};
  for (mpi* m : all) mpi_init(m);
  // W = |X| - 1 = 2^s * R
  mpi absX = *X;
  absX.s = 1;
  int ret = mpi_sub_int(&W, &absX, 1);
  size_t s = mpi_lsb(&W);
  if (ret == 0) ret = mpi_copy(&R, &W);
  if (ret == 0) ret = mpi_shift_r(&R, s);
  const size_t xbits = mpi_bitlen(&absX);
  for (int i = 0; ret == 0 && i < rounds; i++) {
    // base 1 < A < X - 1, at most 30 draws
    int count = 0;
    do {
      ret = mpi_fill_random(&A, mpi_limbs(&absX) * MPI_LIMB_BYTES, rng);
      if (ret != 0) break;
      size_t abits = mpi_bitlen(&A);
      if (abits > xbits) ret = mpi_shift_r(&A, abits - xbits);
      if (ret != 0) break;
      if (++count > 30) {
        ret = MPI_ERR_NOT_ACCEPTABLE;
        break;
      }
    } while (mpi_cmp_mpi(&A, &W) >= 0 || mpi_cmp_int(&A, 1) <= 0);
    if (ret != 0) break;
    ret = mpi_exp_mod(hook, &A, &A, &R, &absX, &RR, 0);
    if (ret != 0) break;
    if (mpi_cmp_mpi(&A, &W) == 0 || mpi_cmp_int(&A, 1) == 0) continue;
    size_t j = 1;
    while (j < s && mpi_cmp_mpi(&A, &W) != 0) {
      ret = mpi_mul_mpi(hook, &T, &A, &A);
      if (ret == 0) ret = mpi_mod_mpi(hook, &A, &T, &absX);
      if (ret != 0) break;
      if (mpi_cmp_int(&A, 1) == 0) break;
      j++;
    }
    if (ret != 0) break;
    // not reaching X - 1 means X is composite
    if (mpi_cmp_mpi(&A, &W) != 0 || mpi_cmp_int(&A, 1) == 0) ret = MPI_ERR_NOT_ACCEPTABLE;
  }
  for (mpi* m : all) mpi_free(m);
  return ret;
}

int mpi_is_prime_ext(mpi_abort_hook* hook, const mpi* X, int rounds, CZeltaRNG* rng) {
  if (X == nullptr) return MPI_ERR_BAD_INPUT;
  mpi absX = *X;
  absX.s = 1;
  int ret = mpi_check_small_factors(&absX);
  if (ret == 1) return 0;
  if (ret != 0) return ret;
  return mpi_miller_rabin(hook, &absX, rounds, rng);
}

// ---- prime generation ----

// ceil(2^64 / sqrt(2)): a top limb at least this keeps the prime above sqrt(2) * 2^(bits-1).
#define MPI_CEIL_MAXUINT_DIV_SQRT2 0xb504f333f9de6485ULL

static int mpi_prime_rounds(size_t bits, bool lowErr) {
  if (!lowErr) {
    if (bits >= 1300) return 2;
    if (bits >= 850) return 3;
    if (bits >= 650) return 4;
    if (bits >= 350) return 8;
    if (bits >= 250) return 12;
    if (bits >= 150) return 18;
    return 27;
  }
  if (bits > 1450) return 4;
  if (bits > 1150) return 5;
  if (bits > 1000) return 6;
  if (bits > 850) return 7;
  if (bits > 750) return 8;
  if (bits > 500) return 13;
  if (bits > 250) return 28;
  if (bits > 150) return 40;
  return 51;
}

int mpi_gen_prime(mpi_abort_hook* hook, mpi* X, size_t bits, int flags, CZeltaRNG* rng) {
  if (X == nullptr || rng == nullptr) return MPI_ERR_BAD_INPUT;
  if (bits < 3 || bits > MPI_MAX_PRIME_BITS) return MPI_ERR_BAD_INPUT;
  const bool dh = (flags & MPI_GEN_PRIME_FLAG_DH) != 0;
  const int rounds = mpi_prime_rounds(bits, (flags & MPI_GEN_PRIME_FLAG_LOW_ERR) != 0);
  const size_t limbs = (bits + MPI_LIMB_BITS - 1) / MPI_LIMB_BITS;
  mpi Y;
  mpi_init(&Y);
  int ret = 0;
  while (ret == 0) {
    ret = mpi_fill_random(X, limbs * MPI_LIMB_BYTES, rng);
    if (ret != 0) break;
    if (X->p[limbs - 1] < MPI_CEIL_MAXUINT_DIV_SQRT2) continue;
    if (limbs * MPI_LIMB_BITS > bits) ret = mpi_shift_r(X, limbs * MPI_LIMB_BITS - bits);
    if (ret != 0) break;
    X->p[0] |= 1;
    if (!dh) {
      ret = mpi_is_prime_ext(hook, X, rounds, rng);
      if (ret == MPI_ERR_NOT_ACCEPTABLE) ret = 0;  // draw again
      else break;
      continue;
    }
    // X = 3 mod 4 and X = 2 mod 3, so that Y = (X - 1) / 2 is odd and not a multiple of 3
    X->p[0] |= 2;
    uint64_t r;
    ret = mpi_mod_int(&r, X, 3);
    if (ret == 0 && r == 0) ret = mpi_add_int(X, X, 8);
    if (ret == 0 && r == 1) ret = mpi_add_int(X, X, 4);
    if (ret == 0) ret = mpi_copy(&Y, X);
    if (ret == 0) ret = mpi_shift_r(&Y, 1);
    while (ret == 0) {
      int cx = mpi_check_small_factors(X);
      int cy = cx >= 0 ? mpi_check_small_factors(&Y) : cx;
      int t = (cx >= 0 && cy >= 0) ? 0 : MPI_ERR_NOT_ACCEPTABLE;
      if (t == 0 && cx == 0) t = mpi_miller_rabin(hook, X, rounds, rng);
      if (t == 0 && cy == 0) t = mpi_miller_rabin(hook, &Y, rounds, rng);
      if (t != MPI_ERR_NOT_ACCEPTABLE) {
        ret = t;
        goto done;
      }
      // next candidate keeping both properties: X + 12, Y + 6
      ret = mpi_add_int(X, X, 12);
      if (ret == 0) ret = mpi_add_int(&Y, &Y, 6);
    }
  }
done:
  mpi_free(&Y);
  return ret;
}
