// Multi-precision integers (mpi_ functions) of the cryptography function module: 64-bit limbs,
// least significant first. Every function returns 0 or one of the MPI_ERR_ codes below unless its
// comment says otherwise. Outputs grow as needed and may alias the inputs.
#pragma once

#include <cstddef>
#include <cstdint>

struct CZeltaRNG;

enum : int32_t {
  MPI_ERR_BAD_INPUT = -4,
  MPI_ERR_INVALID_CHARACTER = -6,
  MPI_ERR_BUFFER_TOO_SMALL = -8,
  MPI_ERR_NEGATIVE_VALUE = -10,
  MPI_ERR_DIVISION_BY_ZERO = -12,
  MPI_ERR_NOT_ACCEPTABLE = -14,  // composite, no inverse, no suitable random base
  MPI_ERR_ALLOC_FAILED = -16,    // also: limb limit exceeded, borrowed number would grow
  MPI_ERR_RNG_FAILED = 1,
  MPI_ERR_ABORTED = 3,
};

#define MPI_MAX_LIMBS 10000
#define MPI_MAX_PRIME_BITS 4096
#define MPI_WINDOW_MAX 4

// Flags of mpi_gen_prime.
#define MPI_GEN_PRIME_FLAG_DH 1       // (X - 1) / 2 prime as well
#define MPI_GEN_PRIME_FLAG_LOW_ERR 2  // error probability 2^-100 instead of 2^-80

struct mpi {
  int32_t s;        // sign: 1 or -1
  uint64_t n;       // limbs allocated
  uint64_t* p;      // limbs, null when n is 0
  uint8_t borrowed; // p belongs to the caller: never freed, never grown
};

// Abort hook carried by the long operations: when Enable and Callback are set and *Enable is
// non-zero, mpi_mul_mpi asks Callback(Arg) before multiplying and stops with MPI_ERR_ABORTED on false.
struct mpi_abort_hook {
  uint8_t* Enable;
  bool (*Callback)(void* arg);
  void* Arg;
};

// Storage.
void mpi_init(mpi* X);
void mpi_free(mpi* X);
int mpi_grow(mpi* X, size_t limbs);
int mpi_InitFromBuffer(mpi* X, size_t limbs, uint64_t** cursor, int zeroFill);
int mpi_copy(mpi* X, const mpi* Y);
void mpi_swap(mpi* X, mpi* Y);
int mpi_lset(mpi* X, int64_t value);

// Bits and sizes.
int mpi_get_bit(const mpi* X, size_t pos);
int mpi_set_bit(mpi* X, size_t pos, uint8_t value);
size_t mpi_lsb(const mpi* X);
size_t mpi_bitlen(const mpi* X);
size_t mpi_msb(const mpi* X);
size_t mpi_size(const mpi* X);
int mpi_shift_l(mpi* X, size_t count);
int mpi_shift_r(mpi* X, size_t count);

// Conversion. mpi_write_string sets *olen to the bytes written including the final NUL, or to the
// bytes needed (with MPI_ERR_BUFFER_TOO_SMALL). Radix 16 is written as upper-case byte pairs.
int mpi_read_binary(mpi* X, const uint8_t* buf, size_t buflen);
int mpi_write_binary(const mpi* X, uint8_t* buf, size_t buflen);
int mpi_read_string(mpi_abort_hook* hook, mpi* X, int radix, const char* s);
int mpi_write_string(mpi_abort_hook* hook, const mpi* X, int radix, char* buf, size_t* olen);

// Comparison: -1, 0 or 1.
int mpi_cmp_abs(const mpi* X, const mpi* Y);
int mpi_cmp_mpi(const mpi* X, const mpi* Y);
int mpi_cmp_int(const mpi* X, int64_t z);

// Addition and subtraction.
int mpi_add_abs(mpi* X, const mpi* A, const mpi* B);
int mpi_sub_abs(mpi* X, const mpi* A, const mpi* B);
int mpi_add_mpi(mpi* X, const mpi* A, const mpi* B);
int mpi_sub_mpi(mpi* X, const mpi* A, const mpi* B);
int mpi_add_int(mpi* X, const mpi* A, int64_t b);
int mpi_sub_int(mpi* X, const mpi* A, int64_t b);

// Multiplication and division. mpi_mul_hlp: d[0..i) += s[0..i) * b, the carry running on into d[i..).
void mpi_mul_hlp(size_t i, const uint64_t* s, uint64_t* d, uint64_t b);
int mpi_mul_mpi(mpi_abort_hook* hook, mpi* X, const mpi* A, const mpi* B);
int mpi_mul_int(mpi_abort_hook* hook, mpi* X, const mpi* A, uint64_t b);
int mpi_div_mpi(mpi_abort_hook* hook, mpi* Q, mpi* R, const mpi* A, const mpi* B);
int mpi_div_int(mpi_abort_hook* hook, mpi* Q, mpi* R, const mpi* A, int64_t b);
int mpi_mod_mpi(mpi_abort_hook* hook, mpi* R, const mpi* A, const mpi* B);
int mpi_mod_int(uint64_t* r, const mpi* A, int64_t b);

// Modular exponentiation, X = A^E mod N. RR caches R^2 mod N between calls with the same N.
int mpi_exp_mod(mpi_abort_hook* hook, mpi* X, const mpi* A, const mpi* E, const mpi* N, mpi* RR,
                int recompute);
int mpi_gcd(mpi* G, const mpi* A, const mpi* B);
int mpi_inv_mod(mpi_abort_hook* hook, mpi* X, const mpi* A, const mpi* N);

// Random numbers and primes.
int mpi_fill_random(mpi* X, size_t size, CZeltaRNG* rng);
int mpi_is_prime_ext(mpi_abort_hook* hook, const mpi* X, int rounds, CZeltaRNG* rng);
int mpi_miller_rabin(mpi_abort_hook* hook, const mpi* X, int rounds, CZeltaRNG* rng);
int mpi_gen_prime(mpi_abort_hook* hook, mpi* X, size_t bits, int flags, CZeltaRNG* rng);
