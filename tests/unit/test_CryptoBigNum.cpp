// Big-number arithmetic (mpi_ functions): storage and limits, bits, binary and text conversion,
// arithmetic and modular arithmetic checked against OpenSSL's BIGNUM, abort hook, primes.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CZeltaBigNum.h"
#include "CZeltaRNG.h"
#include "CryptoTestSupport.h"

using cryptotest::FromHex;
using cryptotest::Hex;

namespace {

// An mpi that frees itself.
struct Num {
  // The wrapped number. Every mpi_ call in this file gets it through the overloaded operator&
  // below, not through the Num itself.
  mpi m;
  // mpi_init leaves the number at zero with no limbs allocated. The storage test checks this as
  // sign 1, n 0 and p null.
  Num() { mpi_init(&m); }
  // A parse error is reported as a test failure with the text, not thrown. The object is still
  // initialized, so the destructor can run on it either way.
  explicit Num(const std::string& text, int radix = 16) {
    mpi_init(&m);
    EXPECT_EQ(0, mpi_read_string(nullptr, &m, radix, text.c_str())) << text;
  }
  // Frees the limbs when the Num goes out of scope, so a test that fails early does not leak.
  ~Num() { mpi_free(&m); }
  // Copying is deleted because two Num objects would then share one limb array, and both
  // destructors would free it.
  Num(const Num&) = delete;
  Num& operator=(const Num&) = delete;
  // Returns the inner mpi* so a call can be written as mpi_add_mpi(&x, &a, &b). Taking the address
  // of the Num object itself would need std::addressof.
  mpi* operator&() { return &m; }
  // Works in two calls. The first passes a null buffer to learn the needed length, which includes
  // the NUL. The second writes into a string of that size. For "-0ABC" len is 6, and the resize to
  // len - 1 leaves the five characters without the terminator.
  std::string Text(int radix = 16) const {
    size_t len = 0;
    mpi_write_string(nullptr, &m, radix, nullptr, &len);
    std::string s(len, '\0');
    EXPECT_EQ(0, mpi_write_string(nullptr, &m, radix, &s[0], &len));
    s.resize(len - 1);
    return s;
  }
};

// Lets std::unique_ptr release OpenSSL BIGNUMs, so an early ASSERT return does not leak them.
struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
// Same role for BN_CTX, which is used by the OpenSSL calls that need scratch space (mul, div, mod,
// gcd, exp).
struct CtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// OpenSSL's view of a number: magnitude through bytes, sign separately (independent of our text code).
Bn ToBn(const mpi* X) {
  // This is the number of bytes in the magnitude, and it is 0 for a zero value.
  size_t size = mpi_size(X);
  // At least one byte is kept so that zero becomes a single 0x00 byte. BN_bin2bn reads that byte
  // as zero.
  std::vector<uint8_t> buf(size > 0 ? size : 1);
  // mpi_write_binary writes big-endian and left-pads with zero bytes, the same order BN_bin2bn
  // reads.
  EXPECT_EQ(0, mpi_write_binary(X, buf.data(), buf.size()));
  Bn b(BN_bin2bn(buf.data(), (int)buf.size(), nullptr));
  // The sign is applied separately because the binary form carries only the magnitude.
  if (X->s < 0) BN_set_negative(b.get(), 1);
  return b;
}

// BN_bn2hex returns memory allocated by OpenSSL, which must be released with OPENSSL_free after it
// is copied into a std::string.
std::string BnHex(const BIGNUM* b) {
  char* s = BN_bn2hex(b);
  std::string r(s);
  OPENSSL_free(s);
  return r;
}

// Our hex text in OpenSSL's form (no leading zero digit, "0" for zero).
std::string Canon(const std::string& ours) {
  // The sign is split off so the zero-stripping below only touches digits.
  std::string sign, digits = ours;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits = digits.substr(1);
  }
  // At least one digit is always kept. "-0123" becomes "-123", "00" becomes "0", and "0" stays
  // "0".
  size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') i++;
  return sign + digits.substr(i);
}

// Both sides of every comparison go through Canon, so differences in padding to whole bytes
// between OpenSSL's hex and ours do not matter.
std::string BnCanon(const BIGNUM* b) { return Canon(BnHex(b)); }

// Random operand with patterns that stress carries: random limbs, all-ones limbs, single bits.
void RandomOperand(std::mt19937_64& gen, mpi* X, size_t limbs, bool allowNegative) {
  // Eight bytes per limb are used. With limbs 0 the vector is empty, and reading it yields zero.
  std::vector<uint8_t> bytes(limbs * 8);
  // One pattern is chosen per operand, not per byte, so a whole operand is all-ones or single-bit
  // when those patterns come up.
  int pattern = (int)(gen() % 4);
  for (size_t i = 0; i < bytes.size(); i++) {
    switch (pattern) {
      // Pattern 0 is uniform random bytes.
      case 0: bytes[i] = (uint8_t)gen(); break;
      // Pattern 1 is all 0xFF, which makes every addition carry through every limb.
      case 1: bytes[i] = 0xFF; break;
      // Pattern 2 sets only the top bit of every eighth byte. Read big-endian, index 0, 8, 16 and
      // so on is the high byte of a limb.
      case 2: bytes[i] = (i % 8 == 0) ? 0x80 : 0; break;
      // Pattern 3 is random bytes with roughly a third of them forced to 0xFF.
      default: bytes[i] = (gen() % 3 == 0) ? 0xFF : (uint8_t)gen(); break;
    }
  }
  // bytes[0] is the most significant byte, because mpi_read_binary reads big-endian.
  if (limbs > 0 && gen() % 2) bytes[0] = 0;  // sometimes fewer significant limbs than allocated
  // The read fails only past the limb limit. Operands here stay far below it.
  ASSERT_EQ(0, mpi_read_binary(X, bytes.data(), bytes.size()));
  // Only a non-zero value is made negative, so no negative zero is produced.
  if (allowNegative && gen() % 2 && mpi_cmp_int(X, 0) != 0) X->s = -1;
}

// A seeded generator from a fixed entropy buffer.
struct Rng {
  // The entropy is fixed by the seed. Two Rng objects built with the same seed therefore give the
  // same byte stream, which the fill-random test relies on.
  uint8_t entropy[64];
  CZeltaRNG rng;
  explicit Rng(uint8_t seed = 1) {
    // Each byte is seed * 31 + i, truncated to 8 bits. With seed 4 the bytes are 124, 125, and so
    // on, wrapping after 255.
    for (size_t i = 0; i < sizeof(entropy); i++) entropy[i] = (uint8_t)(seed * 31 + i);
    // CZeltaRNG_Init reports success as 1, not 0 like the mpi_ functions.
    EXPECT_EQ(1, CZeltaRNG_Init(&rng, entropy, sizeof(entropy), nullptr, nullptr));
  }
};

// ---------------------------------------------------------------------------------------------
// Storage

TEST(CryptoBigNumStorage, InitGrowFreeAndLimits) {
  Num x;
  EXPECT_EQ(1, x.m.s);
  EXPECT_EQ(0u, x.m.n);
  EXPECT_EQ(nullptr, x.m.p);
  // Growing to three limbs allocates them and sets them to zero.
  EXPECT_EQ(0, mpi_grow(&x, 3));
  EXPECT_EQ(3u, x.m.n);
  for (int i = 0; i < 3; i++) EXPECT_EQ(0u, x.m.p[i]);
  x.m.p[0] = 0x1234;
  EXPECT_EQ(0, mpi_grow(&x, 2));  // never shrinks
  EXPECT_EQ(3u, x.m.n);
  // Growing exactly to MPI_MAX_LIMBS is allowed, and the value in the low limb survives the
  // reallocation.
  EXPECT_EQ(0, mpi_grow(&x, MPI_MAX_LIMBS));
  EXPECT_EQ(0x1234u, x.m.p[0]);
  uint64_t* before = x.m.p;
  // One limb past the limit fails, and both the pointer and the count are left as they were.
  EXPECT_EQ(MPI_ERR_ALLOC_FAILED, mpi_grow(&x, MPI_MAX_LIMBS + 1));
  EXPECT_EQ((uint64_t)MPI_MAX_LIMBS, x.m.n);  // unchanged
  EXPECT_EQ(before, x.m.p);
  // After mpi_free both fields are reset. The Num destructor then frees the number again.
  mpi_free(&x);
  EXPECT_EQ(0u, x.m.n);
  EXPECT_EQ(nullptr, x.m.p);
}

TEST(CryptoBigNumStorage, BorrowedNumbersNeverGrow) {
  // The pattern fills all six words so a later check can tell which words a call wrote.
  uint64_t storage[6];
  for (auto& w : storage) w = 0xAAAAAAAAAAAAAAAAull;
  uint64_t* cursor = storage;
  mpi a, b;
  // Two limbs are taken from the buffer and the cursor advances by two. The last argument asks for
  // the taken limbs to be zeroed.
  ASSERT_EQ(0, mpi_InitFromBuffer(&a, 2, &cursor, 1));
  EXPECT_EQ(storage + 2, cursor);
  // The next four limbs are taken without zeroing, which uses up all six words.
  ASSERT_EQ(0, mpi_InitFromBuffer(&b, 4, &cursor, 0));
  EXPECT_EQ(storage + 6, cursor);
  EXPECT_EQ(0u, storage[0]);
  EXPECT_EQ(0u, storage[1]);
  EXPECT_EQ(0xAAAAAAAAAAAAAAAAull, storage[2]);  // not zero-filled without the flag
  EXPECT_EQ(1, a.borrowed);
  // A borrowed number cannot grow past its two limbs, but asking for the size it already has
  // succeeds.
  EXPECT_EQ(MPI_ERR_ALLOC_FAILED, mpi_grow(&a, 3));
  EXPECT_EQ(0, mpi_grow(&a, 2));
  // The value goes straight into the caller's storage, so the result is visible in storage[0].
  EXPECT_EQ(0, mpi_lset(&a, 7));
  EXPECT_EQ(7u, storage[0]);
  // a result that needs more limbs than borrowed fails instead of reallocating
  EXPECT_EQ(0, mpi_lset(&b, 1));
  // 1 shifted left by 200 needs bit 200, which is in limb 3. That still fits the four limbs b
  // borrowed.
  ASSERT_EQ(0, mpi_shift_l(&b, 200));
  // Copying that four-limb value into a, which has two limbs, needs more room than a borrowed.
  EXPECT_EQ(MPI_ERR_ALLOC_FAILED, mpi_copy(&a, &b));
  // Seventeen bytes with a non-zero first byte need three limbs, again more than a's two.
  uint8_t bytes[17] = {1};
  EXPECT_EQ(MPI_ERR_ALLOC_FAILED, mpi_read_binary(&a, bytes, sizeof(bytes)));
  mpi_free(&a);  // wipes but does not free the caller's storage
  EXPECT_EQ(0u, storage[0]);
  EXPECT_EQ(nullptr, a.p);
  uint64_t* none = nullptr;
  // A null cursor pointer is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_InitFromBuffer(&a, 1, nullptr, 0));
  // A null target mpi is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_InitFromBuffer(nullptr, 1, &cursor, 0));
  // A cursor that points at a null address is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_InitFromBuffer(&a, 1, &none, 0));
  // A size over the limb limit is rejected as an allocation failure.
  EXPECT_EQ(MPI_ERR_ALLOC_FAILED, mpi_InitFromBuffer(&a, MPI_MAX_LIMBS + 1, &cursor, 0));
}

TEST(CryptoBigNumStorage, CopySwapAndLset) {
  // The long run of leading zero digits is read into extra limbs. The Text checks below show only
  // the significant limb is kept after a copy.
  Num a("-0000000000000000000000000000000000000000000000000000000000000000000000000000000000000123456789ABCDEF");
  EXPECT_EQ(-1, a.m.s);
  Num b;
  ASSERT_EQ(0, mpi_copy(&b, &a));
  EXPECT_EQ(1u, b.m.n);  // leading zero limbs trimmed
  // Hex output always has an even number of digits, so a leading 0 is added to make whole bytes.
  EXPECT_EQ("-0123456789ABCDEF", b.Text());
  Num empty;
  // Copying a number that has no limbs gives zero with a positive sign.
  ASSERT_EQ(0, mpi_copy(&b, &empty));
  EXPECT_EQ(0, mpi_cmp_int(&b, 0));
  EXPECT_EQ(1, b.m.s);
  ASSERT_EQ(0, mpi_copy(&a, &a));  // self copy keeps the value
  EXPECT_EQ("-0123456789ABCDEF", a.Text());

  Num c("FF"), d("-0100");
  // mpi_swap exchanges the two values whole, signs included.
  mpi_swap(&c, &d);
  EXPECT_EQ("-0100", c.Text());
  EXPECT_EQ("FF", d.Text());

  struct LsetCase {
    int64_t value;
    const char* text;
  } cases[] = {{0, "00"}, {1, "01"}, {-1, "-01"}, {INT64_MAX, "7FFFFFFFFFFFFFFF"}, {INT64_MIN, "-8000000000000000"}};
  for (const auto& c2 : cases) {
    // The start value spans three limbs, so each case also shows that mpi_lset clears the higher
    // limbs.
    Num x("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    ASSERT_EQ(0, mpi_lset(&x, c2.value));
    EXPECT_EQ(c2.text, x.Text()) << c2.value;
    EXPECT_EQ(0, mpi_cmp_int(&x, c2.value));
  }
}

// ---------------------------------------------------------------------------------------------
// Bits and sizes

TEST(CryptoBigNumBits, SetAndGetSingleBits) {
  // The positions straddle the limb boundary (63, 64) and reach into the fourth limb (200).
  for (size_t pos : {0u, 1u, 40u, 63u, 64u, 127u, 200u}) {
    Num x;
    ASSERT_EQ(0, mpi_set_bit(&x, pos, 1));
    // A single set bit gives a bit length of pos + 1 and a lowest set bit of pos.
    EXPECT_EQ(pos + 1, mpi_bitlen(&x)) << pos;
    EXPECT_EQ(pos, mpi_lsb(&x)) << pos;
    // Reading goes up to 70 bits past the set bit, past the allocated limbs, and every other bit
    // reads 0.
    for (size_t q = 0; q < pos + 70; q++) EXPECT_EQ(q == pos ? 1 : 0, mpi_get_bit(&x, q)) << pos << " " << q;
    // Bit pos lands in limb pos / 64 at offset pos % 64. For example, 200 is limb 3, bit 8.
    EXPECT_EQ(pos % 64, (size_t)__builtin_ctzll(x.m.p[pos / 64]));
    ASSERT_EQ(0, mpi_set_bit(&x, pos, 0));
    // Clearing the bit brings the bit length back to 0, even though the limbs stay allocated.
    EXPECT_EQ(0u, mpi_bitlen(&x));
  }
  Num y;
  EXPECT_EQ(0, mpi_set_bit(&y, 500, 0));  // clearing beyond the limbs needs no room
  EXPECT_EQ(0u, y.m.n);
  // A bit value other than 0 or 1 is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_set_bit(&y, 3, 2));
  // Reading far past the limbs reports 0 instead of failing.
  EXPECT_EQ(0, mpi_get_bit(&y, 100000));
}

TEST(CryptoBigNumBits, SizesOfEdgeValues) {
  struct Case {
    const char* hex;
    size_t bits, bytes, lsb;
  } cases[] = {
      {"", 0, 0, 0},         {"00", 0, 0, 0},          {"01", 1, 1, 0},
      {"0100", 9, 2, 8},     {"FF", 8, 1, 0},          {"8000000000000000", 64, 8, 63},
      {"010000000000000000", 65, 9, 64},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 128, 16, 0},
  };
  for (const auto& c : cases) {
    Num x(c.hex);
    EXPECT_EQ(c.bits, mpi_bitlen(&x)) << c.hex;
    // mpi_msb gives the same count as mpi_bitlen for every case here.
    EXPECT_EQ(c.bits, mpi_msb(&x)) << c.hex;
    EXPECT_EQ(c.bytes, mpi_size(&x)) << c.hex;
    EXPECT_EQ(c.lsb, mpi_lsb(&x)) << c.hex;
  }
  Num empty;
  EXPECT_EQ(0u, mpi_size(&empty));
  EXPECT_EQ(0u, mpi_bitlen(&empty));
  EXPECT_EQ(0u, mpi_msb(&empty));
  std::mt19937_64 gen(7);
  // Random operands of 1 to 9 limbs are checked against BN_num_bits, which works independently of
  // the mpi text code.
  for (int i = 0; i < 200; i++) {
    Num x;
    RandomOperand(gen, &x, 1 + gen() % 9, false);
    EXPECT_EQ(mpi_bitlen(&x), mpi_msb(&x));
    Bn b = ToBn(&x.m);
    EXPECT_EQ((size_t)BN_num_bits(b.get()), mpi_bitlen(&x));
  }
}

TEST(CryptoBigNumBits, ShiftsAgainstReference) {
  std::mt19937_64 gen(11);
  Bn t(BN_new());
  for (int i = 0; i < 300; i++) {
    Num x;
    RandomOperand(gen, &x, 1 + gen() % 6, false);
    // The shift count goes up to 299 bits, past the width of operands with up to 6 limbs, so a
    // right shift can clear the value to zero.
    size_t count = gen() % 300;
    Bn ref = ToBn(&x.m);
    Num l, r;
    ASSERT_EQ(0, mpi_copy(&l, &x));
    ASSERT_EQ(0, mpi_copy(&r, &x));
    ASSERT_EQ(0, mpi_shift_l(&l, count));
    ASSERT_EQ(0, mpi_shift_r(&r, count));
    // OpenSSL computes the same shifts from the original value as the reference.
    ASSERT_TRUE(BN_lshift(t.get(), ref.get(), (int)count));
    EXPECT_EQ(BnCanon(t.get()), Canon(l.Text()));
    ASSERT_TRUE(BN_rshift(t.get(), ref.get(), (int)count));
    EXPECT_EQ(BnCanon(t.get()), Canon(r.Text()));
  }
}

// ---------------------------------------------------------------------------------------------
// Binary conversion

TEST(CryptoBigNumBinary, ReadSizesAndWriteLengths) {
  std::vector<uint8_t> bytes(257);
  // The bytes are 1 through 255, then 0, then 1, because the value wraps at 8 bits.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i + 1);
  Num x;
  ASSERT_EQ(0, mpi_read_binary(&x, bytes.data(), bytes.size()));
  // 257 bytes need 33 limbs, since 257 / 8 rounded up is 33.
  EXPECT_EQ(33u, x.m.n);
  EXPECT_EQ(0x01u, x.m.p[32]);  // the first byte alone in the top limb
  std::vector<uint8_t> back(257);
  ASSERT_EQ(0, mpi_write_binary(&x, back.data(), back.size()));
  // Writing into a buffer of the same length gives back the exact bytes, leading byte included.
  EXPECT_EQ(bytes, back);

  Num y;
  // A null byte pointer with a non-zero length reads as zero and does not fail.
  ASSERT_EQ(0, mpi_read_binary(&y, nullptr, 20));  // null bytes: zero
  EXPECT_EQ(0, mpi_cmp_int(&y, 0));
  // A zero length still leaves one limb allocated.
  ASSERT_EQ(0, mpi_read_binary(&y, bytes.data(), 0));
  EXPECT_EQ(1u, y.m.n);
  EXPECT_EQ(0, mpi_cmp_int(&y, 0));

  uint8_t two[2] = {0x12, 0x34};
  ASSERT_EQ(0, mpi_read_binary(&y, two, 2));
  uint8_t out4[4] = {9, 9, 9, 9};
  ASSERT_EQ(0, mpi_write_binary(&y, out4, 4));
  // A short value is right-aligned in the buffer, and the left is filled with zeros.
  EXPECT_EQ("00001234", Hex(out4, 4));
  uint8_t out1[1] = {9};
  // One byte cannot hold 0x1234, so the write fails.
  EXPECT_EQ(MPI_ERR_BUFFER_TOO_SMALL, mpi_write_binary(&y, out1, 1));
  uint8_t out2[2];
  EXPECT_EQ(0, mpi_write_binary(&y, out2, 2));  // exact size
  Num zero;
  // Zero needs no bytes, so a null, zero-length buffer is accepted.
  EXPECT_EQ(0, mpi_write_binary(&zero, nullptr, 0));

  // leading zero bytes are kept as room, not as value
  uint8_t padded[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
  ASSERT_EQ(0, mpi_read_binary(&y, padded, sizeof(padded)));
  // Ten bytes are read into two limbs, even though the value fits in one byte.
  EXPECT_EQ(2u, y.m.n);
  EXPECT_EQ(1u, mpi_size(&y));
  // The length alone exceeds the limb limit, so the read fails even with null bytes.
  EXPECT_EQ(MPI_ERR_ALLOC_FAILED, mpi_read_binary(&y, nullptr, (MPI_MAX_LIMBS + 1) * 8));
}

// ---------------------------------------------------------------------------------------------
// Text conversion

struct ReadCase {
  const char* name;
  // The radix is passed straight to mpi_read_string. The table shows only 2 through 16 are
  // accepted.
  int radix;
  const char* text;
  int result;
  // Expected output in the Text form, which is uppercase with an even digit count. It is ignored
  // when result is non-zero.
  const char* hex;  // canonical hex of the value when result is 0
};

// Prints the case name in gtest output in place of the raw struct bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CryptoBigNumRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CryptoBigNumRead, Parses) {
  const ReadCase& c = GetParam();
  Num x;
  // A null abort hook means no callback is consulted during parsing.
  EXPECT_EQ(c.result, mpi_read_string(nullptr, &x, c.radix, c.text));
  if (c.result == 0) {
    EXPECT_EQ(c.hex, x.Text());
  }
}

// Non-hex radixes are checked through the hex of their value. For example, decimal 2^64 gives
// "010000000000000000", binary 100000001 is 257, which is "0101", and octal 777 is 511, which is
// "01FF".
const ReadCase kReadCases[] = {
    {"HexUpper", 16, "ABCDEF0123456789", 0, "ABCDEF0123456789"},
    {"HexLower", 16, "abcdef", 0, "ABCDEF"},
    {"HexOddDigits", 16, "123", 0, "0123"},
    {"HexNegative", 16, "-FF", 0, "-FF"},
    {"HexAcrossLimbs", 16, "1FFFFFFFFFFFFFFFF", 0, "01FFFFFFFFFFFFFFFF"},
    {"NegativeZero", 16, "-0", 0, "00"},
    {"Empty", 16, "", 0, "00"},
    {"Decimal", 10, "18446744073709551616", 0, "010000000000000000"},
    {"DecimalNegative", 10, "-255", 0, "-FF"},
    {"Binary", 2, "100000001", 0, "0101"},
    {"Octal", 8, "777", 0, "01FF"},
    {"LoneMinus", 16, "-", MPI_ERR_INVALID_CHARACTER, ""},
    {"InnerMinus", 10, "12-3", MPI_ERR_INVALID_CHARACTER, ""},
    {"NotHex", 16, "12G4", MPI_ERR_INVALID_CHARACTER, ""},
    {"DigitAboveRadix", 8, "128", MPI_ERR_INVALID_CHARACTER, ""},
    {"LetterInDecimal", 10, "12a", MPI_ERR_INVALID_CHARACTER, ""},
    {"Space", 16, "12 34", MPI_ERR_INVALID_CHARACTER, ""},
    {"RadixOne", 1, "0", MPI_ERR_BAD_INPUT, ""},
    {"RadixSeventeen", 17, "0", MPI_ERR_BAD_INPUT, ""},
};

// Each test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Table, CryptoBigNumRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST(CryptoBigNumText, WriteFormsAndBufferSizes) {
  Num x("-0ABC");
  size_t len = 0;
  // With no buffer the call fails but stores the needed length in len.
  EXPECT_EQ(MPI_ERR_BUFFER_TOO_SMALL, mpi_write_string(nullptr, &x, 16, nullptr, &len));
  EXPECT_EQ(6u, len);  // "-0ABC" and the NUL
  char buf[16];
  len = 5;  // one short
  memset(buf, 'x', sizeof(buf));
  // When the buffer is one byte short, the call reports the needed length again and leaves the
  // buffer untouched.
  EXPECT_EQ(MPI_ERR_BUFFER_TOO_SMALL, mpi_write_string(nullptr, &x, 16, buf, &len));
  EXPECT_EQ(6u, len);
  EXPECT_EQ('x', buf[0]);  // nothing written
  EXPECT_EQ(0, mpi_write_string(nullptr, &x, 16, buf, &len));
  EXPECT_STREQ("-0ABC", buf);
  EXPECT_EQ(6u, len);
  len = sizeof(buf);
  // In decimal no even-digit padding is added: 0xABC is printed as "-2748".
  EXPECT_EQ(0, mpi_write_string(nullptr, &x, 10, buf, &len));
  EXPECT_STREQ("-2748", buf);
  EXPECT_EQ(6u, len);
  len = 5;
  // "-2748" plus NUL needs 6 bytes, so 5 is too short in decimal as well.
  EXPECT_EQ(MPI_ERR_BUFFER_TOO_SMALL, mpi_write_string(nullptr, &x, 10, buf, &len));
  EXPECT_EQ(6u, len);
  len = sizeof(buf);
  // Writing checks the same radix range as reading.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_write_string(nullptr, &x, 17, buf, &len));
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_write_string(nullptr, &x, 1, buf, &len));

  Num zero, empty;
  ASSERT_EQ(0, mpi_lset(&zero, 0));
  // Zero is "00" in hex but a single "0" in decimal and binary, whether it was set by mpi_lset or
  // never allocated.
  EXPECT_EQ("00", zero.Text());
  EXPECT_EQ("00", empty.Text());
  EXPECT_EQ("0", zero.Text(10));
  EXPECT_EQ("0", empty.Text(2));
  Num big("10000000000000000");
  EXPECT_EQ("18446744073709551616", big.Text(10));
  // 2^64 is a 1 followed by 64 zeros in binary.
  EXPECT_EQ("1" + std::string(64, '0'), big.Text(2));
}

TEST(CryptoBigNumText, RoundTripsInEveryRadixAgainstReference) {
  std::mt19937_64 gen(3);
  for (int i = 0; i < 120; i++) {
    Num x;
    RandomOperand(gen, &x, 1 + gen() % 12, true);
    Bn ref = ToBn(&x.m);
    // BN_bn2dec gives an independent decimal rendering of the same magnitude and sign.
    char* dec = BN_bn2dec(ref.get());
    EXPECT_EQ(std::string(dec), x.Text(10));
    OPENSSL_free(dec);
    // Each radix output is parsed back in the same radix and must compare equal to the original.
    for (int radix = 2; radix <= 16; radix++) {
      Num y(x.Text(radix), radix);
      EXPECT_EQ(0, mpi_cmp_mpi(&x, &y)) << radix;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Arithmetic against the reference

TEST(CryptoBigNumArith, CompareTable) {
  struct Case {
    const char* a;
    const char* b;
    int abs, cmp;
  } cases[] = {
      {"00", "-00", 0, 0},   {"01", "-01", 0, 1},     {"-01", "01", 0, -1},
      {"-05", "-03", 1, -1}, {"0100", "FF", 1, 1},    {"-0100", "FF", 1, -1},
      {"FFFFFFFFFFFFFFFF", "010000000000000000", -1, -1},
      {"-010000000000000000", "-FFFFFFFFFFFFFFFF", 1, -1},
  };
  for (const auto& c : cases) {
    Num a(c.a), b(c.b);
    EXPECT_EQ(c.abs, mpi_cmp_abs(&a, &b)) << c.a << " " << c.b;
    EXPECT_EQ(c.cmp, mpi_cmp_mpi(&a, &b)) << c.a << " " << c.b;
  }
  Num m("-8000000000000000");
  // INT64_MIN is compared exactly, with no overflow from negating it.
  EXPECT_EQ(0, mpi_cmp_int(&m, INT64_MIN));
  EXPECT_EQ(-1, mpi_cmp_int(&m, -1));
  Num p("05");
  EXPECT_EQ(1, mpi_cmp_int(&p, 4));
  EXPECT_EQ(0, mpi_cmp_int(&p, 5));
  EXPECT_EQ(-1, mpi_cmp_int(&p, 6));
}

TEST(CryptoBigNumArith, EdgeCaseTable) {
  struct Case {
    const char* op;
    const char* a;
    const char* b;
    int result;
    const char* expect;  // hex of the result (quotient for div)
  } cases[] = {
      {"add", "FFFFFFFFFFFFFFFF", "01", 0, "010000000000000000"},  // carry into a new limb
      {"add", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "01", 0, "0100000000000000000000000000000000"},
      {"add", "-05", "05", 0, "00"},
      {"add", "-05", "03", 0, "-02"},
      {"sub", "010000000000000000", "01", 0, "FFFFFFFFFFFFFFFF"},  // borrow across a limb
      {"sub", "03", "05", 0, "-02"},
      {"sub", "-03", "-03", 0, "00"},
      {"subabs", "03", "05", MPI_ERR_NEGATIVE_VALUE, ""},
      {"subabs", "-05", "03", 0, "02"},
      {"addabs", "-05", "-03", 0, "08"},
      {"mul", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", 0, "FFFFFFFFFFFFFFFE0000000000000001"},
      {"mul", "-02", "03", 0, "-06"},
      {"mul", "-02", "00", 0, "00"},
      {"mul", "00", "-05", 0, "00"},
      {"div", "07", "00", MPI_ERR_DIVISION_BY_ZERO, ""},
      {"div", "07", "02", 0, "03"},
      {"div", "-07", "02", 0, "-03"},  // truncated toward zero
      {"div", "02", "07", 0, "00"},
      {"mod", "-07", "02", 0, "01"},
      {"mod", "07", "-02", MPI_ERR_NEGATIVE_VALUE, ""},
      {"mod", "07", "00", MPI_ERR_DIVISION_BY_ZERO, ""},
      {"mod", "0100000000000000000000000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 0, "01"},
  };
  for (const auto& c : cases) {
    Num a(c.a), b(c.b), x;
    std::string op = c.op;
    int ret;
    // The op name picks the function. div is given a null remainder and returns only the quotient,
    // and mod needs a divisor that is not negative.
    if (op == "add") ret = mpi_add_mpi(&x, &a, &b);
    else if (op == "sub") ret = mpi_sub_mpi(&x, &a, &b);
    else if (op == "subabs") ret = mpi_sub_abs(&x, &a, &b);
    else if (op == "addabs") ret = mpi_add_abs(&x, &a, &b);
    else if (op == "mul") ret = mpi_mul_mpi(nullptr, &x, &a, &b);
    else if (op == "div") ret = mpi_div_mpi(nullptr, &x, nullptr, &a, &b);
    else ret = mpi_mod_mpi(nullptr, &x, &a, &b);
    // When a case expects an error, the result x is not examined.
    EXPECT_EQ(c.result, ret) << op << " " << c.a << " " << c.b;
    if (c.result == 0) {
      EXPECT_EQ(c.expect, x.Text()) << op << " " << c.a << " " << c.b;
    }
  }
}

TEST(CryptoBigNumArith, IntFormsTable) {
  Num a("-0100");
  Num x;
  // a is -256, so -256 + 1 = -255, which prints as "-FF".
  ASSERT_EQ(0, mpi_add_int(&x, &a, 1));
  EXPECT_EQ("-FF", x.Text());
  // Subtracting -512 gives -256 + 512 = 256.
  ASSERT_EQ(0, mpi_sub_int(&x, &a, -0x200));
  EXPECT_EQ("0100", x.Text());
  // -256 * 16 = -4096, which prints as "-1000".
  ASSERT_EQ(0, mpi_mul_int(nullptr, &x, &a, 0x10));
  EXPECT_EQ("-1000", x.Text());
  ASSERT_EQ(0, mpi_mul_int(nullptr, &x, &a, 0));
  EXPECT_EQ("00", x.Text());
  Num q, r;
  // The quotient is truncated toward zero, giving -85 (0x55). The remainder takes the dividend's
  // sign: -256 - (-85 * 3) = -1.
  ASSERT_EQ(0, mpi_div_int(nullptr, &q, &r, &a, 3));
  EXPECT_EQ("-55", q.Text());
  EXPECT_EQ("-01", r.Text());
  EXPECT_EQ(MPI_ERR_DIVISION_BY_ZERO, mpi_div_int(nullptr, &q, &r, &a, 0));
  uint64_t m = 0;
  // mpi_mod_int returns a non-negative remainder: -256 = -86 * 3 + 2.
  ASSERT_EQ(0, mpi_mod_int(&m, &a, 3));
  EXPECT_EQ(2u, m);  // -256 mod 3
  EXPECT_EQ(MPI_ERR_DIVISION_BY_ZERO, mpi_mod_int(&m, &a, 0));
  EXPECT_EQ(MPI_ERR_NEGATIVE_VALUE, mpi_mod_int(&m, &a, -3));
  Num big("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  ASSERT_EQ(0, mpi_mod_int(&m, &big, 1));
  EXPECT_EQ(0u, m);
  // A divisor near 2^63 is checked against BN_mod_word on the same value.
  ASSERT_EQ(0, mpi_mod_int(&m, &big, INT64_MAX));
  Bn ref = ToBn(&big.m);
  EXPECT_EQ(BN_mod_word(ref.get(), (BN_ULONG)INT64_MAX), m);

  // mpi_mul_hlp: the carry runs on past the multiplied limbs
  uint64_t d[4] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0};
  uint64_t s[1] = {1};
  // This adds s[0] * 1 into d over one limb. The carry then runs through the three all-ones limbs,
  // leaving d as 2^192, which is 1 in d[3].
  mpi_mul_hlp(1, s, d, 1);
  EXPECT_EQ(0u, d[0]);
  EXPECT_EQ(0u, d[1]);
  EXPECT_EQ(0u, d[2]);
  EXPECT_EQ(1u, d[3]);
}

// Every operation on random signed operands of 0 to 70 limbs, compared with OpenSSL.
TEST(CryptoBigNumArith, RandomOperandsAgainstReference) {
  std::mt19937_64 gen(2024);
  // One BN_CTX is reused for every reference call in the loop.
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
  Bn t(BN_new()), u(BN_new());
  for (int i = 0; i < 600; i++) {
    Num a, b;
    // a has up to 70 limbs and b up to 39. Either can be zero, including an operand with zero
    // limbs.
    RandomOperand(gen, &a, gen() % 71, true);
    RandomOperand(gen, &b, gen() % 40, true);
    Bn ra = ToBn(&a.m), rb = ToBn(&b.m);
    Num x;
    ASSERT_EQ(0, mpi_add_mpi(&x, &a, &b));
    ASSERT_TRUE(BN_add(t.get(), ra.get(), rb.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(x.Text())) << "add " << i;
    ASSERT_EQ(0, mpi_sub_mpi(&x, &a, &b));
    ASSERT_TRUE(BN_sub(t.get(), ra.get(), rb.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(x.Text())) << "sub " << i;
    ASSERT_EQ(0, mpi_mul_mpi(nullptr, &x, &a, &b));
    ASSERT_TRUE(BN_mul(t.get(), ra.get(), rb.get(), ctx.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(x.Text())) << "mul " << i;
    // Division and mod are skipped when b is zero, since both sides would reject it.
    if (BN_is_zero(rb.get())) continue;
    Num q, r;
    // Both sides truncate the quotient, and the remainder keeps the dividend's sign, so q and r
    // compare directly with BN_div.
    ASSERT_EQ(0, mpi_div_mpi(nullptr, &q, &r, &a, &b));
    ASSERT_TRUE(BN_div(t.get(), u.get(), ra.get(), rb.get(), ctx.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(q.Text())) << "div q " << i;
    EXPECT_EQ(BnCanon(u.get()), Canon(r.Text())) << "div r " << i;
    Num babs;
    ASSERT_EQ(0, mpi_copy(&babs, &b));
    // mpi_mod_mpi rejects a negative divisor, so the sign is dropped here and in the reference
    // below.
    babs.m.s = 1;
    ASSERT_EQ(0, mpi_mod_mpi(nullptr, &r, &a, &babs));
    BN_set_negative(rb.get(), 0);
    // BN_nnmod gives a result in [0, |b|), matching mpi_mod_mpi on a negative a.
    ASSERT_TRUE(BN_nnmod(t.get(), ra.get(), rb.get(), ctx.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(r.Text())) << "mod " << i;
  }
}

TEST(CryptoBigNumArith, OperandsMayBeTheResult) {
  Num a("123456789ABCDEF0123456789ABCDEF0"), b("FEDCBA9876543210");
  Bn ra = ToBn(&a.m), rb = ToBn(&b.m);
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
  Bn t(BN_new());
  // The reference value t follows each step below, so every in-place result is checked against it.
  ASSERT_TRUE(BN_mul(t.get(), ra.get(), ra.get(), ctx.get()));
  // All three arguments are the same number, so squaring happens in place.
  ASSERT_EQ(0, mpi_mul_mpi(nullptr, &a, &a, &a));
  EXPECT_EQ(BnCanon(t.get()), Canon(a.Text()));
  ASSERT_TRUE(BN_mod(t.get(), t.get(), rb.get(), ctx.get()));
  // The dividend is also the result.
  ASSERT_EQ(0, mpi_mod_mpi(nullptr, &a, &a, &b));
  EXPECT_EQ(BnCanon(t.get()), Canon(a.Text()));
  ASSERT_TRUE(BN_add(t.get(), t.get(), rb.get()));
  ASSERT_EQ(0, mpi_add_mpi(&a, &a, &b));
  EXPECT_EQ(BnCanon(t.get()), Canon(a.Text()));
  ASSERT_TRUE(BN_sub(t.get(), rb.get(), t.get()));
  // Here the result aliases the second operand, not the first.
  ASSERT_EQ(0, mpi_sub_mpi(&a, &b, &a));
  EXPECT_EQ(BnCanon(t.get()), Canon(a.Text()));
}

// ---------------------------------------------------------------------------------------------
// Modular arithmetic

TEST(CryptoBigNumModular, ExpModArgumentChecks) {
  Num a("05"), e("03"), even("10"), odd("0B"), neg("-0B"), negE("-03"), zero("00"), x;
  // An even modulus is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_exp_mod(nullptr, &x, &a, &e, &even, nullptr, 0));
  // A negative modulus is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_exp_mod(nullptr, &x, &a, &e, &neg, nullptr, 0));
  // A zero modulus is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_exp_mod(nullptr, &x, &a, &e, &zero, nullptr, 0));
  // A negative exponent is rejected.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_exp_mod(nullptr, &x, &a, &negE, &odd, nullptr, 0));
  struct Case {
    const char* a;
    const char* e;
    const char* n;
    const char* expect;
  } cases[] = {
      {"05", "00", "0B", "01"},     {"05", "00", "01", "00"},   {"00", "05", "0B", "00"},
      {"05", "03", "01", "00"},     {"-02", "03", "0B", "03"},  // (-2)^3 = -8 = 3 mod 11
      {"-02", "02", "0B", "04"},    {"10", "01", "0B", "05"},   // base above the modulus
      {"0B", "05", "0B", "00"},
  };
  for (const auto& c : cases) {
    Num ca(c.a), ce(c.e), cn(c.n), cx;
    // The cache argument is null and the flag 0, so each call works without a cached value.
    ASSERT_EQ(0, mpi_exp_mod(nullptr, &cx, &ca, &ce, &cn, nullptr, 0)) << c.a << "^" << c.e;
    EXPECT_EQ(c.expect, cx.Text()) << c.a << "^" << c.e << " mod " << c.n;
  }
}

// Exponents around the window-size limits (1, 3 and 4 bits) and moduli of 1 to 64 limbs, on the
// accelerated multiply-accumulate kernel and on the portable one.
class CryptoBigNumExpPath : public cryptotest::CryptoPathTest {};

TEST_P(CryptoBigNumExpPath, ExpModAgainstReference) {
  // The seed is fixed, so each kernel parameter gets the same operands.
  std::mt19937_64 gen(99);
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
  Bn t(BN_new());
  const size_t ebitsList[] = {1, 2, 17, 23, 24, 79, 80, 81, 200, 1024, 2048};
  const size_t limbsList[] = {1, 2, 3, 5, 8, 16, 17, 32, 64};
  for (size_t nl : limbsList) {
    for (size_t eb : ebitsList) {
      // A 64-limb modulus is paired only with exponents up to 1024 bits.
      if (nl == 64 && eb > 1024) continue;
      Num n, a, e, x;
      RandomOperand(gen, &n, nl, false);
      // The modulus is made odd, as mpi_exp_mod requires.
      n.m.p[0] |= 1;
      // The top bit is set so the modulus has exactly nl limbs, that is, nl * 64 bits.
      n.m.p[nl - 1] |= 1ull << 63;
      // The base may have one limb more than the modulus, and in about a quarter of cases it may
      // be negative.
      RandomOperand(gen, &a, nl + (gen() % 2), gen() % 4 == 0);  // sometimes above N or negative
      ASSERT_EQ(0, mpi_lset(&e, 0));
      // The exponent's low bits are random, and bit eb - 1 is set next, so the exponent is exactly
      // eb bits long.
      for (size_t k = 0; k + 1 < eb; k++) ASSERT_EQ(0, mpi_set_bit(&e, k, (uint8_t)(gen() & 1)));
      ASSERT_EQ(0, mpi_set_bit(&e, eb - 1, 1));
      ASSERT_EQ(0, mpi_exp_mod(nullptr, &x, &a, &e, &n, nullptr, 0));
      Bn ra = ToBn(&a.m), re = ToBn(&e.m), rn = ToBn(&n.m);
      Bn base(BN_new());
      ASSERT_TRUE(BN_nnmod(base.get(), ra.get(), rn.get(), ctx.get()));
      ASSERT_TRUE(BN_mod_exp(t.get(), base.get(), re.get(), rn.get(), ctx.get()));
      // the reference reduces a (negative included) into [0, n) first: ((a mod n)^e) mod n
      EXPECT_EQ(BnCanon(t.get()), Canon(x.Text())) << "limbs " << nl << " ebits " << eb;
    }
  }
}

// The fixture takes a bool parameter, which runs the test twice, with names from
// cryptotest::PathName.
INSTANTIATE_TEST_SUITE_P(Paths, CryptoBigNumExpPath, ::testing::Bool(), cryptotest::PathName);

TEST(CryptoBigNumModular, ExpModUsesAndFillsTheCache) {
  // The 64 hex digits are 32 bytes, so the modulus has 4 limbs. 010001 is 65537.
  Num n("C7F1D2E3A4B5C6D7E8F90123456789ABCDEF0123456789ABCDEF0123456789AB"), a("1234567"), e("010001");
  Num rr, x1, x2, x3;
  ASSERT_EQ(0, mpi_exp_mod(nullptr, &x1, &a, &e, &n, &rr, 0));
  EXPECT_NE(nullptr, rr.m.p);  // filled on first use
  // The cache holds at least twice as many limbs as the modulus: 2 * 32 / 8 = 8 here.
  EXPECT_GE(rr.m.n, 2 * mpi_size(&n) / 8);
  Num rrCopy;
  ASSERT_EQ(0, mpi_copy(&rrCopy, &rr));
  // A second call with the filled cache gives the same power and leaves the cache unchanged.
  ASSERT_EQ(0, mpi_exp_mod(nullptr, &x2, &a, &e, &n, &rr, 0));
  EXPECT_EQ(0, mpi_cmp_mpi(&x1, &x2));
  EXPECT_EQ(0, mpi_cmp_mpi(&rr, &rrCopy));
  // A non-zero flag recomputes the cache, and it comes out equal to the earlier one.
  ASSERT_EQ(0, mpi_exp_mod(nullptr, &x3, &a, &e, &n, &rr, 1));  // recomputed in place
  EXPECT_EQ(0, mpi_cmp_mpi(&x1, &x3));
  EXPECT_EQ(0, mpi_cmp_mpi(&rr, &rrCopy));
  // the result may be an operand
  ASSERT_EQ(0, mpi_exp_mod(nullptr, &a, &a, &e, &n, &rr, 0));
  EXPECT_EQ(0, mpi_cmp_mpi(&a, &x1));
  Num n2("C7F1D2E3A4B5C6D7E8F90123456789ABCDEF0123456789ABCDEF0123456789AB");
  // This only checks that a result aliasing the modulus is accepted. The value is not compared.
  ASSERT_EQ(0, mpi_exp_mod(nullptr, &n2, &x1, &e, &n2, nullptr, 0));
}

TEST(CryptoBigNumModular, GcdAndInverseAgainstReference) {
  std::mt19937_64 gen(5);
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
  Bn t(BN_new());
  // This counts the cases that reach a real inverse, so the check after the loop can prove that
  // path ran often enough.
  int inverses = 0;
  for (int i = 0; i < 300; i++) {
    Num a, n, g, x;
    RandomOperand(gen, &a, 1 + gen() % 10, false);
    RandomOperand(gen, &n, 1 + gen() % 10, false);
    if (i % 3 == 0) {
      // Multiplying a by 6 and n by 4 gives them the common factor 2, so those cases must fail to
      // invert.
      ASSERT_EQ(0, mpi_mul_int(nullptr, &a, &a, 6));  // common factors
      ASSERT_EQ(0, mpi_mul_int(nullptr, &n, &n, 4));
    }
    Bn ra = ToBn(&a.m), rn = ToBn(&n.m);
    ASSERT_EQ(0, mpi_gcd(&g, &a, &n));
    ASSERT_TRUE(BN_gcd(t.get(), ra.get(), rn.get(), ctx.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(g.Text())) << i;
    // A modulus of 1 or less is rejected before gcd matters.
    if (mpi_cmp_int(&n, 1) <= 0) {
      EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_inv_mod(nullptr, &x, &a, &n));
      continue;
    }
    int ret = mpi_inv_mod(nullptr, &x, &a, &n);
    // There is no inverse when the gcd is not 1, and the call reports that as
    // MPI_ERR_NOT_ACCEPTABLE.
    if (mpi_cmp_int(&g, 1) != 0) {
      EXPECT_EQ(MPI_ERR_NOT_ACCEPTABLE, ret) << i;
      continue;
    }
    ASSERT_EQ(0, ret) << i;
    ASSERT_NE(nullptr, BN_mod_inverse(t.get(), ra.get(), rn.get(), ctx.get()));
    EXPECT_EQ(BnCanon(t.get()), Canon(x.Text())) << i;
    inverses++;
  }
  EXPECT_GT(inverses, 50);
  Num zero("00"), five("05"), g, one("01"), x;
  // The gcd with zero is the other operand, in either order.
  ASSERT_EQ(0, mpi_gcd(&g, &zero, &five));
  EXPECT_EQ("05", g.Text());
  ASSERT_EQ(0, mpi_gcd(&g, &five, &zero));
  EXPECT_EQ("05", g.Text());
  Num negA("-03"), seven("07");
  // A negative value is inverted modulo 7 and gives a non-negative result.
  ASSERT_EQ(0, mpi_inv_mod(nullptr, &x, &negA, &seven));
  EXPECT_EQ("02", x.Text());  // -3 * 2 = -6 = 1 mod 7
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_inv_mod(nullptr, &x, &five, &one));
  Num even("0100"), odd("03");
  // Unlike mpi_exp_mod, mpi_inv_mod accepts an even modulus.
  ASSERT_EQ(0, mpi_inv_mod(nullptr, &x, &odd, &even));  // even modulus
  EXPECT_EQ("AB", x.Text());                            // 3 * 171 = 513 = 1 mod 256
}

// ---------------------------------------------------------------------------------------------
// Abort hook

struct HookState {
  // This counts how often the callback was consulted.
  int calls = 0;
  // The callback's answer, where false asks the arithmetic to stop.
  bool answer = true;
};

// arg is the HookState passed as the third field of the hook.
bool CountingCallback(void* arg) {
  auto* s = static_cast<HookState*>(arg);
  s->calls++;
  return s->answer;
}

TEST(CryptoBigNumHook, CallbackStopsMultiplication) {
  HookState state;
  uint8_t enable = 1;
  // The hook's fields are, in order: the enable flag by pointer, the callback, and its argument.
  mpi_abort_hook hook = {&enable, CountingCallback, &state};
  Num a("FFFF"), b("1234"), x;
  ASSERT_EQ(0, mpi_mul_mpi(&hook, &x, &a, &b));
  // One multiplication of these small operands consults the callback exactly once.
  EXPECT_EQ(1, state.calls);
  state.answer = false;
  EXPECT_EQ(MPI_ERR_ABORTED, mpi_mul_mpi(&hook, &x, &a, &b));
  EXPECT_EQ(MPI_ERR_ABORTED, mpi_mul_int(&hook, &x, &a, 3));
  // Each aborted call added one consult: the earlier 1 plus one from mpi_mul_mpi and one from
  // mpi_mul_int gives 3.
  EXPECT_EQ(3, state.calls);
  enable = 0;  // disabled: not consulted
  EXPECT_EQ(0, mpi_mul_mpi(&hook, &x, &a, &b));
  EXPECT_EQ(3, state.calls);
  mpi_abort_hook zero = {nullptr, nullptr, nullptr};
  // A hook whose fields are all null never stops the call.
  EXPECT_EQ(0, mpi_mul_mpi(&zero, &x, &a, &b));
  // passed on to inner multiplications
  enable = 1;
  Num dec;
  // state.answer is still false from above, so parsing a decimal string, which multiplies by the
  // radix, aborts.
  EXPECT_EQ(MPI_ERR_ABORTED, mpi_read_string(&hook, &dec, 10, "12345"));
}

// ---------------------------------------------------------------------------------------------
// Random numbers and primes

TEST(CryptoBigNumPrime, FillRandomReadsGeneratorBytesBigEndian) {
  // Both generators are built from the same seed, so r2 can show which bytes r1 handed out.
  Rng r1(4), r2(4);
  Num x;
  ASSERT_EQ(0, mpi_fill_random(&x, 13, &r1.rng));
  uint8_t bytes[13];
  // These are the same 13 bytes drawn directly. The comparison below shows they become the number
  // most significant byte first.
  ASSERT_EQ(1, CZeltaRNG_Random(&r2.rng, bytes, sizeof(bytes), 0));
  uint8_t back[13];
  ASSERT_EQ(0, mpi_write_binary(&x, back, sizeof(back)));
  EXPECT_EQ(Hex(bytes, 13), Hex(back, 13));
  // 13 bytes need 2 limbs.
  EXPECT_EQ(2u, x.m.n);
  CZeltaRNG broken;
  // A zeroed generator was never initialized, and filling from it fails with MPI_ERR_RNG_FAILED.
  memset(&broken, 0, sizeof(broken));  // not ready
  EXPECT_EQ(MPI_ERR_RNG_FAILED, mpi_fill_random(&x, 8, &broken));
}

TEST(CryptoBigNumPrime, PrimalityTable) {
  Rng r(9);
  struct Case {
    const char* dec;
    int result;
  } cases[] = {
      {"0", MPI_ERR_NOT_ACCEPTABLE},
      {"1", MPI_ERR_NOT_ACCEPTABLE},
      {"2", 0},
      {"3", 0},
      {"4", MPI_ERR_NOT_ACCEPTABLE},
      {"997", 0},
      {"-997", 0},
      {"1009", 0},  // first prime above the trial-division table
      {"1018081", MPI_ERR_NOT_ACCEPTABLE},  // 1009^2
      {"561", MPI_ERR_NOT_ACCEPTABLE},      // Carmichael numbers
      {"41041", MPI_ERR_NOT_ACCEPTABLE},
      {"3825123056546413051", MPI_ERR_NOT_ACCEPTABLE},  // strong pseudoprime to the bases 2 to 23
      {"170141183460469231731687303715884105727", 0},  // 2^127 - 1
      {"170141183460469231731687303715884105729", MPI_ERR_NOT_ACCEPTABLE},
      // (2^61 - 1)(2^89 - 1): product of two primes, no small factor
      {"1427247692705959880439315947500961989719490561", MPI_ERR_NOT_ACCEPTABLE},
  };
  for (const auto& c : cases) {
    Num x(c.dec, 10);
    // 20 is the round count. 0 and 1 are refused like composites, and -997 is accepted, so the
    // sign is ignored.
    EXPECT_EQ(c.result, mpi_is_prime_ext(nullptr, &x, 20, &r.rng)) << c.dec;
  }
}

TEST(CryptoBigNumPrime, GeneratedPrimesHaveTheRequestedForm) {
  Rng r(12);
  std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
  Num x;
  // Bit sizes outside 3 to 4096 are rejected, as 2 and 4097 show here.
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_gen_prime(nullptr, &x, 2, 0, &r.rng));
  EXPECT_EQ(MPI_ERR_BAD_INPUT, mpi_gen_prime(nullptr, &x, 4097, 0, &r.rng));
  // 1024 bits fill exactly 16 limbs, so p[15] below is the top limb.
  ASSERT_EQ(0, mpi_gen_prime(nullptr, &x, 1024, 0, &r.rng));
  EXPECT_EQ(1024u, mpi_bitlen(&x));
  // A generated prime is always odd.
  EXPECT_EQ(1, mpi_get_bit(&x, 0));
  // at least sqrt(2) * 2^1023: the top limb is at least ceil(2^64 / sqrt(2))
  EXPECT_GE(x.m.p[15], 0xb504f333f9de6485ull);
  Bn b = ToBn(&x.m);
  // BN_check_prime returns 1 for a probable prime, which gives an independent confirmation.
  EXPECT_EQ(1, BN_check_prime(b.get(), ctx.get(), nullptr));

  // These sizes are not multiples of 64, so the top limb is only partly used. 3 is the smallest
  // size accepted.
  for (size_t bits : {3u, 65u, 130u, 521u}) {
    Num y;
    ASSERT_EQ(0, mpi_gen_prime(nullptr, &y, bits, MPI_GEN_PRIME_FLAG_LOW_ERR, &r.rng));
    EXPECT_EQ(bits, mpi_bitlen(&y));
    Bn by = ToBn(&y.m);
    EXPECT_EQ(1, BN_check_prime(by.get(), ctx.get(), nullptr)) << bits;
  }

  // safe prime: (X - 1) / 2 prime too
  Num s;
  // The DH flag asks for a prime X where (X - 1) / 2 is also prime.
  ASSERT_EQ(0, mpi_gen_prime(nullptr, &s, 128, MPI_GEN_PRIME_FLAG_DH, &r.rng));
  Bn bs = ToBn(&s.m);
  EXPECT_EQ(1, BN_check_prime(bs.get(), ctx.get(), nullptr));
  // X is odd, so a right shift by one gives exactly (X - 1) / 2.
  ASSERT_TRUE(BN_rshift1(bs.get(), bs.get()));
  EXPECT_EQ(1, BN_check_prime(bs.get(), ctx.get(), nullptr));
}

}  // namespace
