// Big numbers: comparison, addition and subtraction, schoolbook multiplication, long division
// (Knuth's algorithm D on 64-bit limbs) and remainders.
#include <cstdlib>

#include "CZeltaBigNum.h"
#include "CZeltaBigNum_Internal.h"

// A one-limb number on the caller's stack, for the _int forms.
static mpi mpi_from_int(int64_t value, uint64_t* limb) {
  *limb = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
  mpi t;
  t.s = value < 0 ? -1 : 1;
  t.n = 1;
  t.p = limb;
  t.borrowed = 1;
  return t;
}

// ---- comparison ----

int mpi_cmp_abs(const mpi* X, const mpi* Y) {
  size_t i = mpi_limbs(X);
  size_t j = mpi_limbs(Y);
  if (i != j) return i > j ? 1 : -1;
  return mpi_limbs_cmp(X->p, Y->p, i);
}

int mpi_cmp_mpi(const mpi* X, const mpi* Y) {
  size_t i = mpi_limbs(X);
  size_t j = mpi_limbs(Y);
  if (i == 0 && j == 0) return 0;
  if (i > j) return X->s;
  if (j > i) return -Y->s;
  if (X->s > 0 && Y->s < 0) return 1;
  if (Y->s > 0 && X->s < 0) return -1;
  int c = mpi_limbs_cmp(X->p, Y->p, i);
  return c * X->s;
}

int mpi_cmp_int(const mpi* X, int64_t z) {
  uint64_t limb;
  mpi Y = mpi_from_int(z, &limb);
  return mpi_cmp_mpi(X, &Y);
}

// ---- addition and subtraction ----

int mpi_add_abs(mpi* X, const mpi* A, const mpi* B) {
  if (X == nullptr || A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  size_t na = mpi_limbs(A);
  size_t nb = mpi_limbs(B);
  size_t n = na > nb ? na : nb;
  int ret = mpi_grow(X, n);
  if (ret != 0) return ret;
  uint64_t c = 0;
  for (size_t i = 0; i < n; i++) {
    uint64_t a = i < na ? A->p[i] : 0;
    uint64_t b = i < nb ? B->p[i] : 0;
    mpi_dbl z = (mpi_dbl)a + b + c;
    X->p[i] = (uint64_t)z;
    c = (uint64_t)(z >> 64);
  }
  for (size_t i = n; i < X->n; i++) X->p[i] = 0;
  if (c != 0) {
    ret = mpi_grow(X, n + 1);
    if (ret != 0) return ret;
    X->p[n] = c;
  }
  X->s = 1;
  return 0;
}

int mpi_sub_abs(mpi* X, const mpi* A, const mpi* B) {
  if (X == nullptr || A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  if (mpi_cmp_abs(A, B) < 0) return MPI_ERR_NEGATIVE_VALUE;
  size_t na = mpi_limbs(A);
  size_t nb = mpi_limbs(B);
  int ret = mpi_grow(X, na);
  if (ret != 0) return ret;
  uint64_t borrow = 0;
  for (size_t i = 0; i < na; i++) {
    uint64_t a = A->p[i];
    uint64_t b = i < nb ? B->p[i] : 0;
    uint64_t d = a - b;
    uint64_t b1 = a < b;
    X->p[i] = d - borrow;
    borrow = b1 | (d < borrow);
  }
  for (size_t i = na; i < X->n; i++) X->p[i] = 0;
  X->s = 1;
  return 0;
}

// X = A + sign*B with signs handled by magnitude.
static int mpi_add_signed(mpi* X, const mpi* A, const mpi* B, int bSign) {
  if (X == nullptr || A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  int s = A->s;
  int ret;
  if (A->s * B->s * bSign < 0) {
    if (mpi_cmp_abs(A, B) >= 0) {
      ret = mpi_sub_abs(X, A, B);
      X->s = s;
    } else {
      ret = mpi_sub_abs(X, B, A);
      X->s = -s;
    }
  } else {
    ret = mpi_add_abs(X, A, B);
    X->s = s;
  }
  if (ret == 0) mpi_fix_sign(X);
  return ret;
}

int mpi_add_mpi(mpi* X, const mpi* A, const mpi* B) { return mpi_add_signed(X, A, B, 1); }

int mpi_sub_mpi(mpi* X, const mpi* A, const mpi* B) { return mpi_add_signed(X, A, B, -1); }

int mpi_add_int(mpi* X, const mpi* A, int64_t b) {
  uint64_t limb;
  mpi B = mpi_from_int(b, &limb);
  return mpi_add_mpi(X, A, &B);
}

int mpi_sub_int(mpi* X, const mpi* A, int64_t b) {
  uint64_t limb;
  mpi B = mpi_from_int(b, &limb);
  return mpi_sub_mpi(X, A, &B);
}

// ---- multiplication ----

void mpi_mul_hlp(size_t i, const uint64_t* s, uint64_t* d, uint64_t b) {
  uint64_t c = mpi_limbs_mul_add(d, s, i, b);
  d += i;
  while (c != 0) {
    uint64_t z = *d + c;
    c = z < c;
    *d++ = z;
  }
}

int mpi_mul_mpi(mpi_abort_hook* hook, mpi* X, const mpi* A, const mpi* B) {
  if (X == nullptr || A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  if (!mpi_hook_continue(hook)) return MPI_ERR_ABORTED;
  size_t na = mpi_limbs(A);
  size_t nb = mpi_limbs(B);
  int sign = A->s * B->s;
  if (na == 0 || nb == 0) return mpi_lset(X, 0);
  size_t nr = na + nb;
  if (nr > MPI_MAX_LIMBS) return MPI_ERR_ALLOC_FAILED;
  bool alias = (X == A || X == B);
  uint64_t* t;
  if (alias) {
    t = mpi_limbs_alloc(nr);
    if (t == nullptr) return MPI_ERR_ALLOC_FAILED;
  } else {
    int ret = mpi_grow(X, nr);
    if (ret != 0) return ret;
    memset(X->p, 0, X->n * MPI_LIMB_BYTES);
    t = X->p;
  }
  for (size_t i = 0; i < nb; i++) t[i + na] = mpi_limbs_mul_add(t + i, A->p, na, B->p[i]);
  if (alias) {
    int ret = mpi_grow(X, nr);
    if (ret != 0) {
      mpi_limbs_release(t, nr);
      return ret;
    }
    memcpy(X->p, t, nr * MPI_LIMB_BYTES);
    if (X->n > nr) memset(X->p + nr, 0, (X->n - nr) * MPI_LIMB_BYTES);
    mpi_limbs_release(t, nr);
  }
  X->s = sign;
  mpi_fix_sign(X);
  return 0;
}

int mpi_mul_int(mpi_abort_hook* hook, mpi* X, const mpi* A, uint64_t b) {
  if (X == nullptr || A == nullptr) return MPI_ERR_BAD_INPUT;
  if (!mpi_hook_continue(hook)) return MPI_ERR_ABORTED;
  size_t na = mpi_limbs(A);
  int sign = A->s;
  int ret = mpi_grow(X, na + 1);
  if (ret != 0) return ret;
  uint64_t c = 0;
  for (size_t i = 0; i < na; i++) {
    mpi_dbl z = (mpi_dbl)A->p[i] * b + c;
    X->p[i] = (uint64_t)z;
    c = (uint64_t)(z >> 64);
  }
  X->p[na] = c;
  for (size_t i = na + 1; i < X->n; i++) X->p[i] = 0;
  X->s = sign;
  mpi_fix_sign(X);
  return 0;
}

// ---- division ----

// Stores n limbs with the given sign into X (null X: nothing).
static int mpi_store(mpi* X, const uint64_t* src, size_t n, int sign) {
  if (X == nullptr) return 0;
  while (n > 0 && src[n - 1] == 0) n--;
  int ret = mpi_grow(X, n > 0 ? n : 1);
  if (ret != 0) return ret;
  memcpy(X->p, src, n * MPI_LIMB_BYTES);
  memset(X->p + n, 0, (X->n - n) * MPI_LIMB_BYTES);
  X->s = sign;
  mpi_fix_sign(X);
  return 0;
}

// |A| = q*|B| + r with |A| >= |B|, nb >= 2 significant limbs in B. q has na-nb+1 limbs, r nb.
static void mpi_knuth_divide(const uint64_t* u, size_t na, const uint64_t* v, size_t nb, uint64_t* q,
                             uint64_t* r, uint64_t* un, uint64_t* vn) {
  int s = __builtin_clzll(v[nb - 1]);
  if (s > 0) {
    for (size_t i = nb - 1; i > 0; i--) vn[i] = (v[i] << s) | (v[i - 1] >> (64 - s));
    vn[0] = v[0] << s;
    un[na] = u[na - 1] >> (64 - s);
    for (size_t i = na - 1; i > 0; i--) un[i] = (u[i] << s) | (u[i - 1] >> (64 - s));
    un[0] = u[0] << s;
  } else {
    memcpy(vn, v, nb * MPI_LIMB_BYTES);
    memcpy(un, u, na * MPI_LIMB_BYTES);
    un[na] = 0;
  }
  const uint64_t vtop = vn[nb - 1];
  const uint64_t vnext = vn[nb - 2];
  for (size_t j = na - nb + 1; j-- > 0;) {
    uint64_t qhat, rhat;
    bool refine = true;
    if (un[j + nb] >= vtop) {
      // The quotient digit would not fit: start from the largest one.
      qhat = ~(uint64_t)0;
      mpi_dbl rr = (((mpi_dbl)un[j + nb] << 64) | un[j + nb - 1]) - (mpi_dbl)qhat * vtop;
      refine = (rr >> 64) == 0;
      rhat = (uint64_t)rr;
    } else {
      qhat = mpi_udiv128(un[j + nb], un[j + nb - 1], vtop, &rhat);
    }
    while (refine && (mpi_dbl)qhat * vnext > (((mpi_dbl)rhat << 64) | un[j + nb - 2])) {
      qhat--;
      uint64_t old = rhat;
      rhat += vtop;
      if (rhat < old) break;  // rhat passed 2^64: the test can no longer hold
    }
    // un[j..j+nb] -= qhat * vn
    uint64_t carry = 0, borrow = 0;
    for (size_t i = 0; i < nb; i++) {
      mpi_dbl p = (mpi_dbl)qhat * vn[i] + carry;
      carry = (uint64_t)(p >> 64);
      uint64_t plo = (uint64_t)p;
      uint64_t t = un[i + j];
      uint64_t d = t - plo;
      uint64_t b1 = t < plo;
      un[i + j] = d - borrow;
      borrow = b1 | (d < borrow);
    }
    uint64_t top = un[j + nb];
    bool negative = (mpi_dbl)top < (mpi_dbl)carry + borrow;
    un[j + nb] = top - carry - borrow;
    if (negative) {
      qhat--;
      uint64_t c = mpi_limbs_add(un + j, un + j, vn, nb);
      un[j + nb] += c;
    }
    q[j] = qhat;
  }
  if (s > 0) {
    for (size_t i = 0; i < nb - 1; i++) r[i] = (un[i] >> s) | (un[i + 1] << (64 - s));
    r[nb - 1] = (un[nb - 1] >> s) | (un[nb] << (64 - s));
  } else {
    memcpy(r, un, nb * MPI_LIMB_BYTES);
  }
}

int mpi_div_mpi(mpi_abort_hook* hook, mpi* Q, mpi* R, const mpi* A, const mpi* B) {
  if (A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  size_t nb = mpi_limbs(B);
  if (nb == 0) return MPI_ERR_DIVISION_BY_ZERO;
  int qsign = A->s * B->s;
  int rsign = A->s;
  if (mpi_cmp_abs(A, B) < 0) {
    int ret = 0;
    if (R != nullptr && R != A) ret = mpi_copy(R, A);
    if (ret == 0 && R != nullptr) {
      R->s = rsign;
      mpi_fix_sign(R);
    }
    if (ret == 0 && Q != nullptr) ret = mpi_lset(Q, 0);
    return ret;
  }
  size_t na = mpi_limbs(A);
  size_t nq = na - nb + 1;
  // work area: q, r, un (na+1), vn (nb)
  size_t total = nq + nb + (na + 1) + nb;
  uint64_t* w = mpi_limbs_alloc(total);
  if (w == nullptr) return MPI_ERR_ALLOC_FAILED;
  uint64_t* q = w;
  uint64_t* r = q + nq;
  uint64_t* un = r + nb;
  uint64_t* vn = un + na + 1;
  if (nb == 1) {
    memcpy(q, A->p, na * MPI_LIMB_BYTES);
    r[0] = mpi_limbs_div_1(q, na, B->p[0]);
  } else {
    mpi_knuth_divide(A->p, na, B->p, nb, q, r, un, vn);
  }
  int ret = mpi_store(Q, q, nq, qsign);
  if (ret == 0) ret = mpi_store(R, r, nb, rsign);
  mpi_limbs_release(w, total);
  return ret;
}

int mpi_div_int(mpi_abort_hook* hook, mpi* Q, mpi* R, const mpi* A, int64_t b) {
  uint64_t limb;
  mpi B = mpi_from_int(b, &limb);
  return mpi_div_mpi(hook, Q, R, A, &B);
}

int mpi_mod_mpi(mpi_abort_hook* hook, mpi* R, const mpi* A, const mpi* B) {
  if (R == nullptr || A == nullptr || B == nullptr) return MPI_ERR_BAD_INPUT;
  if (mpi_cmp_int(B, 0) < 0) return MPI_ERR_NEGATIVE_VALUE;
  int ret = mpi_div_mpi(hook, nullptr, R, A, B);
  if (ret != 0) return ret;
  while (ret == 0 && mpi_cmp_int(R, 0) < 0) ret = mpi_add_mpi(R, R, B);
  while (ret == 0 && mpi_cmp_mpi(R, B) >= 0) ret = mpi_sub_mpi(R, R, B);
  return ret;
}

int mpi_mod_int(uint64_t* r, const mpi* A, int64_t b) {
  if (r == nullptr || A == nullptr) return MPI_ERR_BAD_INPUT;
  if (b == 0) return MPI_ERR_DIVISION_BY_ZERO;
  if (b < 0) return MPI_ERR_NEGATIVE_VALUE;
  uint64_t d = (uint64_t)b;
  uint64_t rem = mpi_limbs_mod_1(A->p, mpi_limbs(A), d);
  if (A->s < 0 && rem != 0) rem = d - rem;
  *r = rem;
  return 0;
}
