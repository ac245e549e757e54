// Big numbers: storage, bits and sizes, shifts, binary and text conversion.
#include "CZeltaBigNum.h"

#include <cstdlib>

#include "CZeltaBigNum_Internal.h"

// calloc gives zero-filled limbs. A count of 0 returns null instead of an empty allocation.
uint64_t* mpi_limbs_alloc(size_t limbs) {
  if (limbs == 0) return nullptr;
  return static_cast<uint64_t*>(calloc(limbs, MPI_LIMB_BYTES));
}

// Limb contents are wiped before free, so values do not linger in released memory.
void mpi_limbs_release(uint64_t* p, size_t limbs) {
  if (p == nullptr) return;
  mpi_zeroize(p, limbs * MPI_LIMB_BYTES);
  free(p);
}

// ---- storage ----

void mpi_init(mpi* X) {
  // This is the empty, owned, positive state that mpi_grow allocates from and mpi_free returns to.
  if (X == nullptr) return;
  X->s = 1;
  X->n = 0;
  X->p = nullptr;
  X->borrowed = 0;
}

void mpi_free(mpi* X) {
  if (X == nullptr) return;
  if (X->p != nullptr) {
    // Borrowed limbs belong to the buffer given to mpi_InitFromBuffer, so they are only wiped,
    // never freed.
    if (X->borrowed) {
      mpi_zeroize(X->p, X->n * MPI_LIMB_BYTES);
    } else {
      mpi_limbs_release(X->p, X->n);
    }
  }
  mpi_init(X);
}

// Only grows: a number already at least limbs long is left as is. Borrowed storage cannot be
// replaced, so growing it fails.
int mpi_grow(mpi* X, size_t limbs) {
  if (X == nullptr) return MPI_ERR_BAD_INPUT;
  if (limbs > MPI_MAX_LIMBS) return MPI_ERR_ALLOC_FAILED;
  if (X->n >= limbs) return 0;
  if (X->borrowed) return MPI_ERR_ALLOC_FAILED;
  uint64_t* p = mpi_limbs_alloc(limbs);
  if (p == nullptr) return MPI_ERR_ALLOC_FAILED;
  // Old limbs are copied into the zero-filled new block, so the value is kept. The old block is
  // then wiped and freed.
  if (X->p != nullptr) {
    memcpy(p, X->p, X->n * MPI_LIMB_BYTES);
    mpi_limbs_release(X->p, X->n);
  }
  X->p = p;
  X->n = limbs;
  return 0;
}

// Points X at the next limbs of a caller buffer and advances the cursor, so several numbers can
// share one buffer. With the cursor at b and limbs 4, X uses b[0..3] and the cursor becomes b + 4.
// Without zeroFill, the limbs keep what the buffer held.
int mpi_InitFromBuffer(mpi* X, size_t limbs, uint64_t** cursor, int zeroFill) {
  if (X == nullptr || cursor == nullptr || (*cursor == nullptr && limbs > 0)) return MPI_ERR_BAD_INPUT;
  if (limbs > MPI_MAX_LIMBS) return MPI_ERR_ALLOC_FAILED;
  X->s = 1;
  X->n = limbs;
  X->p = limbs > 0 ? *cursor : nullptr;
  X->borrowed = 1;
  if (zeroFill && limbs > 0) memset(X->p, 0, limbs * MPI_LIMB_BYTES);
  *cursor += limbs;
  return 0;
}

int mpi_copy(mpi* X, const mpi* Y) {
  if (X == nullptr || Y == nullptr) return MPI_ERR_BAD_INPUT;
  if (X == Y) return 0;
  size_t used = mpi_limbs(Y);
  // A zero Y clears X's limbs without changing its storage size.
  if (used == 0) {
    if (X->n > 0) memset(X->p, 0, X->n * MPI_LIMB_BYTES);
    X->s = 1;
    return 0;
  }
  // mpi_grow never shrinks, so X may keep extra high limbs; they are zeroed below so X equals Y.
  int ret = mpi_grow(X, used);
  if (ret != 0) return ret;
  memcpy(X->p, Y->p, used * MPI_LIMB_BYTES);
  if (X->n > used) memset(X->p + used, 0, (X->n - used) * MPI_LIMB_BYTES);
  X->s = Y->s;
  return 0;
}

// Whole structures are exchanged, storage and borrowed flag together, so ownership follows the
// limbs.
void mpi_swap(mpi* X, mpi* Y) {
  if (X == nullptr || Y == nullptr) return;
  mpi t = *X;
  *X = *Y;
  *Y = t;
}

int mpi_lset(mpi* X, int64_t value) {
  if (X == nullptr) return MPI_ERR_BAD_INPUT;
  int ret = mpi_grow(X, 1);
  if (ret != 0) return ret;
  // All limbs are cleared, so high limbs from an earlier value do not remain.
  memset(X->p, 0, X->n * MPI_LIMB_BYTES);
  // Unsigned negation keeps INT64_MIN exact.
  X->p[0] = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
  X->s = value < 0 ? -1 : 1;
  return 0;
}

// ---- bits and sizes ----

int mpi_get_bit(const mpi* X, size_t pos) {
  // Positions past the stored limbs read as 0.
  if (X == nullptr || pos / MPI_LIMB_BITS >= X->n) return 0;
  return (int)((X->p[pos / MPI_LIMB_BITS] >> (pos % MPI_LIMB_BITS)) & 1);
}

int mpi_set_bit(mpi* X, size_t pos, uint8_t value) {
  if (X == nullptr || value > 1) return MPI_ERR_BAD_INPUT;
  size_t limb = pos / MPI_LIMB_BITS;
  size_t bit = pos % MPI_LIMB_BITS;
  if (limb >= X->n) {
    // Clearing a bit beyond the storage changes nothing, so no growth is needed.
    if (value == 0) return 0;
    int ret = mpi_grow(X, limb + 1);
    if (ret != 0) return ret;
  }
  X->p[limb] &= ~((uint64_t)1 << bit);
  X->p[limb] |= (uint64_t)value << bit;
  mpi_fix_sign(X);
  return 0;
}

size_t mpi_lsb(const mpi* X) {
  if (X == nullptr) return 0;
  for (size_t i = 0; i < X->n; i++) {
    // For p[0] = 0 and p[1] = 8 this gives 64 + 3 = 67. A zero number also returns 0.
    if (X->p[i] != 0) return i * MPI_LIMB_BITS + (size_t)__builtin_ctzll(X->p[i]);
  }
  return 0;
}

size_t mpi_bitlen(const mpi* X) {
  if (X == nullptr) return 0;
  size_t used = mpi_limbs(X);
  if (used == 0) return 0;
  // Counts up to the top set bit: with two limbs used and a top limb of 1, 128 - 63 = 65.
  return used * MPI_LIMB_BITS - (size_t)__builtin_clzll(X->p[used - 1]);
}

size_t mpi_msb(const mpi* X) {
  if (X == nullptr) return 0;
  // Scans down from the highest stored limb to the top set bit, giving the same count as
  // mpi_bitlen; zero gives 0.
  for (size_t i = X->n; i > 0; i--) {
    uint64_t limb = X->p[i - 1];
    if (limb == 0) continue;
    size_t bits = MPI_LIMB_BITS;
    while ((limb & ((uint64_t)1 << (bits - 1))) == 0) bits--;
    return (i - 1) * MPI_LIMB_BITS + bits;
  }
  return 0;
}

// Bytes rounded up: 65 bits give 9 bytes, and zero gives 0.
size_t mpi_size(const mpi* X) { return (mpi_bitlen(X) + 7) / 8; }

// ---- shifts ----

int mpi_shift_l(mpi* X, size_t count) {
  if (X == nullptr) return MPI_ERR_BAD_INPUT;
  size_t v0 = count / MPI_LIMB_BITS;
  size_t t1 = count % MPI_LIMB_BITS;
  size_t need = mpi_bitlen(X) + count;
  // need equals count only when X has no set bits.
  if (need == count) return 0;  // zero stays zero
  // Storage is grown to exactly cover need, so the carry left after the last limb below is always
  // zero.
  size_t limbs = (need + MPI_LIMB_BITS - 1) / MPI_LIMB_BITS;
  if (X->n < limbs) {
    int ret = mpi_grow(X, limbs);
    if (ret != 0) return ret;
  }
  // Example: count 70 gives v0 = 1 and t1 = 6. The limb move runs from the top down, so each
  // source is read before it is overwritten.
  if (v0 > 0) {
    for (size_t i = X->n; i > v0; i--) X->p[i - 1] = X->p[i - 1 - v0];
    for (size_t i = 0; i < v0; i++) X->p[i] = 0;
  }
  if (t1 > 0) {
    uint64_t carry = 0;
    for (size_t i = v0; i < X->n; i++) {
      // The bits moving into the next limb are taken before this limb is shifted.
      uint64_t r = X->p[i] >> (MPI_LIMB_BITS - t1);
      X->p[i] = (X->p[i] << t1) | carry;
      carry = r;
    }
  }
  return 0;
}

int mpi_shift_r(mpi* X, size_t count) {
  if (X == nullptr) return MPI_ERR_BAD_INPUT;
  size_t v0 = count / MPI_LIMB_BITS;
  size_t v1 = count % MPI_LIMB_BITS;
  // Shifting past all stored bits leaves a positive zero.
  if (v0 > X->n || (v0 == X->n && v1 > 0)) {
    if (X->n > 0) memset(X->p, 0, X->n * MPI_LIMB_BYTES);
    X->s = 1;
    return 0;
  }
  if (v0 > 0) {
    // Moving from the bottom up reads each source before it is overwritten.
    for (size_t i = 0; i < X->n - v0; i++) X->p[i] = X->p[i + v0];
    for (size_t i = X->n - v0; i < X->n; i++) X->p[i] = 0;
  }
  if (v1 > 0) {
    uint64_t carry = 0;
    // Runs from the top limb down, carrying the low bits of each limb into the top of the one
    // below.
    for (size_t i = X->n; i > 0; i--) {
      uint64_t r = X->p[i - 1] << (MPI_LIMB_BITS - v1);
      X->p[i - 1] = (X->p[i - 1] >> v1) | carry;
      carry = r;
    }
  }
  mpi_fix_sign(X);
  return 0;
}

// ---- binary conversion ----

int mpi_read_binary(mpi* X, const uint8_t* buf, size_t buflen) {
  if (X == nullptr) return MPI_ERR_BAD_INPUT;
  // Bytes are big-endian. Nine bytes need 2 limbs, and an empty buffer still gets 1.
  size_t limbs = (buflen + MPI_LIMB_BYTES - 1) / MPI_LIMB_BYTES;
  if (limbs == 0) limbs = 1;
  if (limbs > MPI_MAX_LIMBS) return MPI_ERR_ALLOC_FAILED;
  // Borrowed storage must already be large enough. Owned storage is reallocated to exactly limbs
  // when its size differs, which can also shrink it.
  if (X->borrowed) {
    if (X->n < limbs) return MPI_ERR_ALLOC_FAILED;
  } else if (X->n != limbs) {
    mpi_free(X);
    int ret = mpi_grow(X, limbs);
    if (ret != 0) return ret;
  }
  memset(X->p, 0, X->n * MPI_LIMB_BYTES);
  X->s = 1;
  // A null buf leaves X sized and set to zero.
  if (buf == nullptr) return 0;
  for (size_t i = 0; i < buflen; i++) {
    // byte i from the end goes to limb i/8, byte position i%8
    X->p[i / MPI_LIMB_BYTES] |= (uint64_t)buf[buflen - 1 - i] << ((i % MPI_LIMB_BYTES) * 8);
  }
  return 0;
}

int mpi_write_binary(const mpi* X, uint8_t* buf, size_t buflen) {
  // Writes big-endian, right-aligned, and zero-fills the left: 0x0102 into 4 bytes gives 00 00 01
  // 02. A buffer shorter than mpi_size fails without writing.
  if (X == nullptr || (buf == nullptr && buflen > 0)) return MPI_ERR_BAD_INPUT;
  size_t size = mpi_size(X);
  if (size > buflen) return MPI_ERR_BUFFER_TOO_SMALL;
  if (buflen > size) memset(buf, 0, buflen - size);
  for (size_t i = 0; i < size; i++) {
    buf[buflen - 1 - i] = (uint8_t)(X->p[i / MPI_LIMB_BYTES] >> ((i % MPI_LIMB_BYTES) * 8));
  }
  return 0;
}

// ---- text conversion ----

static int mpi_get_digit(uint64_t* d, int radix, char c) {
  if (c >= '0' && c <= '9') {
    *d = (uint64_t)(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    *d = (uint64_t)(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    *d = (uint64_t)(c - 'A' + 10);
  } else {
    return MPI_ERR_INVALID_CHARACTER;
  }
  // Hex letters are first accepted and then checked against radix, so 'a' fails in radix 10.
  if (*d >= (uint64_t)radix) return MPI_ERR_INVALID_CHARACTER;
  return 0;
}

int mpi_read_string(mpi_abort_hook* hook, mpi* X, int radix, const char* s) {
  if (X == nullptr || s == nullptr || radix < 2 || radix > 16) return MPI_ERR_BAD_INPUT;
  int sign = 1;
  if (*s == '-') {
    sign = -1;
    s++;
    if (*s == '\0') return MPI_ERR_INVALID_CHARACTER;
  }
  // Every character is checked before X changes, so a bad string leaves X as it was. A lone "-" is
  // refused, and an empty string gives zero.
  size_t slen = strlen(s);
  uint64_t d;
  for (size_t i = 0; i < slen; i++) {
    int ret = mpi_get_digit(&d, radix, s[i]);
    if (ret != 0) return ret;
  }
  if (radix == 16) {
    // Sixteen hex digits fill one limb. Digits are placed 4 bits each, starting from the last
    // character.
    size_t limbs = (slen + 15) / 16;
    if (limbs == 0) limbs = 1;
    if (limbs > MPI_MAX_LIMBS) return MPI_ERR_ALLOC_FAILED;
    int ret = mpi_grow(X, limbs);
    if (ret != 0) return ret;
    ret = mpi_lset(X, 0);
    if (ret != 0) return ret;
    for (size_t i = 0; i < slen; i++) {
      mpi_get_digit(&d, radix, s[slen - 1 - i]);
      X->p[i / 16] |= d << ((i % 16) * 4);
    }
  } else {
    int ret = mpi_lset(X, 0);
    if (ret != 0) return ret;
    for (size_t i = 0; i < slen; i++) {
      mpi_get_digit(&d, radix, s[i]);
      // Other radices build X digit by digit as X * radix + d.
      ret = mpi_mul_int(hook, X, X, (uint64_t)radix);
      if (ret == 0) ret = mpi_add_int(X, X, (int64_t)d);
      if (ret != 0) return ret;
    }
  }
  X->s = sign;
  mpi_fix_sign(X);
  return 0;
}

static const char kDigits[] = "0123456789ABCDEF";

// Writes the digits of |X| (radix 2 to 15) ending just before `end`; with end null it only counts
// them. Works on chunks of the largest power of the radix that fits in a limb.
static int mpi_write_hlp(const mpi* X, int radix, char* end, size_t* digits) {
  size_t used = mpi_limbs(X);
  *digits = 0;
  if (used == 0) {
    if (end != nullptr) end[-1] = '0';
    *digits = 1;
    return 0;
  }
  const size_t alloc = used;
  uint64_t* t = mpi_limbs_alloc(alloc);
  if (t == nullptr) return MPI_ERR_ALLOC_FAILED;
  memcpy(t, X->p, used * MPI_LIMB_BYTES);
  // chunk becomes the largest power of radix that fits in a limb: 10^19 for radix 10, so perChunk
  // is 19.
  uint64_t chunk = (uint64_t)radix;
  int perChunk = 1;
  while (chunk <= UINT64_MAX / (uint64_t)radix) {
    chunk *= (uint64_t)radix;
    perChunk++;
  }
  size_t count = 0;
  while (used > 0) {
    // Divides the copy t in place, and the remainder holds the lowest perChunk digits. Working on
    // a copy leaves X unchanged.
    uint64_t r = mpi_limbs_div_1(t, used, chunk);
    while (used > 0 && t[used - 1] == 0) used--;
    // a full chunk of digits unless this was the top one
    for (int k = 0; k < perChunk && (used > 0 || r != 0); k++) {
      // Digits are written right to left, ending at end. Lower chunks give all perChunk digits,
      // zeros included; the top chunk stops at its last nonzero digit.
      if (end != nullptr) *(end - 1 - (ptrdiff_t)count) = kDigits[r % (uint64_t)radix];
      r /= (uint64_t)radix;
      count++;
    }
  }
  mpi_limbs_release(t, alloc);
  *digits = count;
  return 0;
}

int mpi_write_string(mpi_abort_hook* hook, const mpi* X, int radix, char* buf, size_t* olen) {
  if (X == nullptr || olen == nullptr || radix < 2 || radix > 16) return MPI_ERR_BAD_INPUT;
  // A negative zero prints no minus sign.
  size_t sign = (X->s < 0 && !mpi_is_zero(X)) ? 1 : 0;
  size_t digits;
  if (radix == 16) {
    size_t bytes = mpi_size(X);
    // Hex uses two digits per byte, so 0x1F2 prints as 01F2 and zero as 00.
    digits = (bytes == 0 ? 1 : bytes) * 2;
  } else {
    int ret = mpi_write_hlp(X, radix, nullptr, &digits);
    if (ret != 0) return ret;
  }
  size_t need = sign + digits + 1;
  // With no buffer or a short one, *olen receives the needed size, NUL included, and the call
  // fails. Callers can use this to query the size first.
  if (buf == nullptr || *olen < need) {
    *olen = need;
    return MPI_ERR_BUFFER_TOO_SMALL;
  }
  char* p = buf;
  if (sign) *p++ = '-';
  if (radix == 16) {
    // limb by limb from the top, skipping leading zero bytes, always at least one byte
    bool started = false;
    for (size_t i = X->n; i > 0; i--) {
      for (size_t j = MPI_LIMB_BYTES; j > 0; j--) {
        uint8_t c = (uint8_t)(X->p[i - 1] >> ((j - 1) * 8));
        if (c == 0 && !started) continue;
        *p++ = kDigits[c >> 4];
        *p++ = kDigits[c & 0x0F];
        started = true;
      }
    }
    if (!started) {
      *p++ = '0';
      *p++ = '0';
    }
  } else {
    size_t written;
    // Digits are written backwards, ending at p + digits, which fills exactly the space counted
    // above.
    int ret = mpi_write_hlp(X, radix, p + digits, &written);
    if (ret != 0) return ret;
    p += written;
  }
  *p = '\0';
  *olen = need;
  return 0;
}
