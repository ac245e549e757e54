// Key parameters (the padding codes, mode, permissions, ALG_ID, key length, certificate), key
// properties (window handle, algorithm group, lengths) with the caller's buffer conventions, and
// the owning key list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CertTestSupport.h"
#include "KeyTestSupport.h"
#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"

using keytest::Bytes;

namespace {

// Fixture for the key tests. Each test starts with a key bound to the 2048-bit PEM certificate:
// KeyType 1 plus CertificateKey, the same pair that AddNewKey(&certificate) produces in KeyList.
// The failing cases replace this key with a default-constructed one.
class KeyParamsTest : public certtest::CertTest {
 protected:
  // The base SetUp runs first so that Path can find the test data. A failed load aborts the test
  // before any key call is made.
  void SetUp() override {
    CertTest::SetUp();
    ASSERT_TRUE(certificate.LoadCert_FromFile(CERT_TYPE_X509_PEM, Path("ee2048.pem").c_str(), nullptr));
    key.KeyType = 1;
    key.CertificateKey = &certificate;
  }

  // Copies the value in host byte order, which is the four-byte form that SetParam reads and
  // GetParam writes. On a little-endian host, 256 becomes 00 01 00 00.
  static Bytes U32(uint32_t value) {
    Bytes out(sizeof(value));
    memcpy(out.data(), &value, sizeof(value));
    return out;
  }

  // The certificate is declared before the key, so it is destroyed after it, and
  // key.CertificateKey stays valid for the key's whole life.
  TZeltaCertificate certificate;
  TMVProviderKey key;
};

// Codes 0 to 3 each map to their own padding, 4 and 5 both map to PKCS1, and 6 and 7 both map to
// PSS. Codes 8 and up, including the largest uint32, are refused with BAD_FLAGS and leave the
// padding unchanged.
TEST_F(KeyParamsTest, PaddingCodes) {
  struct Case {
    uint32_t code;
    uint32_t result;
    TKeyPadding padding;  // after the call; a refused code keeps the earlier one
  } cases[] = {
      {0, MV_NTE_OK, TKP_PAD_NONE},        {1, MV_NTE_OK, TKP_PAD_PKCS5},
      {2, MV_NTE_OK, TKP_PAD_RANDOM},      {3, MV_NTE_OK, TKP_PAD_ZERO},
      {4, MV_NTE_OK, TKP_PAD_PKCS1},       {5, MV_NTE_OK, TKP_PAD_PKCS1},
      {6, MV_NTE_OK, TKP_PAD_PSS},         {7, MV_NTE_OK, TKP_PAD_PSS},
      {8, MV_NTE_BAD_FLAGS, TKP_PAD_ISO7816}, {0xFFFFFFFF, MV_NTE_BAD_FLAGS, TKP_PAD_ISO7816},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Resetting before each call makes a refusal visible: no accepted code maps to ISO7816, so a
    // padding still at ISO7816 proves nothing was written.
    key.KeyPadding = TKP_PAD_ISO7816;  // a value no code selects
    Bytes value = U32(c.code);
    EXPECT_EQ(c.result, key.SetParam(MV_KP_PADDING, value.data(), 0));
    EXPECT_EQ(c.padding, key.KeyPadding);
  }
}

// MODE is stored as given. A null PADDING value is refused with BAD_HASH. ALGID and KEYLEN cannot
// be set (BAD_TYPE). None of the refusals change the stored padding or mode.
TEST_F(KeyParamsTest, SetParamOtherTypes) {
  Bytes mode = U32(9);
  EXPECT_EQ(MV_NTE_OK, key.SetParam(MV_KP_MODE, mode.data(), 0));
  EXPECT_EQ(9u, key.KeyMode);
  const TKeyPadding before = key.KeyPadding;
  EXPECT_EQ(MV_NTE_BAD_HASH, key.SetParam(MV_KP_PADDING, nullptr, 0));
  EXPECT_EQ(MV_NTE_BAD_TYPE, key.SetParam(MV_KP_ALGID, mode.data(), 0));
  EXPECT_EQ(MV_NTE_BAD_TYPE, key.SetParam(MV_KP_KEYLEN, mode.data(), 0));
  EXPECT_EQ(before, key.KeyPadding);
  EXPECT_EQ(9u, key.KeyMode);
}

// The size argument works both ways: the caller passes the room offered and gets back the size
// needed. A null buffer only asks for the size. Too little room gives MORE_DATA with the needed
// size and copies nothing, while more room is cut down to the value's length. An unbound key gives
// NO_KEY and leaves the size as it was.
TEST_F(KeyParamsTest, GetParamBufferConventions) {
  // Besides checking the load, this keeps der.size() - 1 below from wrapping to a huge room when
  // the certificate is empty.
  const Bytes der = keytest::ToBytes(certificate.CertDER);
  ASSERT_GT(der.size(), 100u);
  struct Case {
    const char* name;
    uint32_t type;
    bool unbound;
    bool nullValue;
    uint32_t room;  // buffer size offered
    uint32_t result;
    Bytes value;       // expected copy (empty: nothing copied)
    uint32_t sizeOut;  // expected size afterwards
  } cases[] = {
      {"Mode", MV_KP_MODE, false, false, 4, MV_NTE_OK, U32(1), 4},
      {"Permissions", MV_KP_PERMISSIONS, false, false, 4, MV_NTE_OK, U32(0xC3), 4},
      {"AlgId", MV_KP_ALGID, false, false, 4, MV_NTE_OK, U32(0xA400), 4},
      {"KeyLength", MV_KP_KEYLEN, false, false, 4, MV_NTE_OK, U32(256), 4},
      {"Certificate", MV_KP_CERTIFICATE, false, false, 4096, MV_NTE_OK, der, static_cast<uint32_t>(der.size())},
      {"LargerBufferTakesTheValue", MV_KP_ALGID, false, false, 64, MV_NTE_OK, U32(0xA400), 4},
      {"SizeQuery", MV_KP_ALGID, false, true, 0, MV_NTE_OK, {}, 4},
      {"CertificateSizeQuery", MV_KP_CERTIFICATE, false, true, 0, MV_NTE_OK, {}, static_cast<uint32_t>(der.size())},
      {"TwoByteBuffer", MV_KP_ALGID, false, false, 2, MV_ERROR_MORE_DATA, {}, 4},
      {"CertificateOneByteShort", MV_KP_CERTIFICATE, false, false, static_cast<uint32_t>(der.size() - 1),
       MV_ERROR_MORE_DATA, {}, static_cast<uint32_t>(der.size())},
      {"UnknownType", 5, false, false, 4, MV_NTE_BAD_TYPE, {}, 4},
      {"KeyLengthOfUnboundKey", MV_KP_KEYLEN, true, false, 4, MV_NTE_NO_KEY, {}, 4},
      {"CertificateOfUnboundKey", MV_KP_CERTIFICATE, true, false, 4096, MV_NTE_NO_KEY, {}, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMVProviderKey unbound;
    TMVProviderKey* target = c.unbound ? &unbound : &key;
    // The 0xEE fill is a sentinel, so any byte written past the expected value shows up. The 4096
    // bytes are enough for the certificate case.
    std::vector<uint8_t> buffer(4096, 0xEE);
    uint32_t size = c.room;
    EXPECT_EQ(c.result, target->GetParam(c.type, c.nullValue ? nullptr : buffer.data(), &size, 0));
    EXPECT_EQ(c.sizeOut, size);
    // Only the first value.size() bytes are compared, so for cases that expect no copy this
    // compares two empty ranges.
    EXPECT_EQ(c.value, Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.value.size())));
    // Nothing written beyond the value (and nothing at all when nothing is copied).
    for (size_t i = c.value.size(); i < buffer.size(); ++i) ASSERT_EQ(0xEE, buffer[i]) << i;
  }
  uint8_t value[4];
  // With no size pointer the call is refused with BAD_HASH, even though a buffer is given.
  EXPECT_EQ(MV_NTE_BAD_HASH, key.GetParam(MV_KP_ALGID, value, nullptr, 0));
}

// Only the exact name "HWND Handle" is accepted, and only with a non-null four-byte value; a wrong
// length or a null value gives FAIL. Any other name, a different letter case or a null name gives
// INVALID_PARAMETER.
TEST_F(KeyParamsTest, SetKeyProperty) {
  struct Case {
    const char* name;
    const wchar_t* property;
    size_t length;
    bool nullValue;
    uint32_t result;
  } cases[] = {
      {"WindowHandle", L"HWND Handle", 4, false, MV_NTE_OK},
      {"WindowHandleOfEightBytes", L"HWND Handle", 8, false, MV_NTE_FAIL},
      {"WindowHandleOfNoBytes", L"HWND Handle", 0, false, MV_NTE_FAIL},
      {"WindowHandleWithoutValue", L"HWND Handle", 4, true, MV_NTE_FAIL},
      {"OtherProperty", L"Length", 4, false, MV_NTE_INVALID_PARAMETER},
      {"NameInOtherCase", L"hwnd handle", 4, false, MV_NTE_INVALID_PARAMETER},
      {"NoName", nullptr, 4, false, MV_NTE_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight bytes, so the eight-byte case reads inside the buffer.
    Bytes value(8, 0x11);
    EXPECT_EQ(c.result, key.SetKeyProperty(c.property, c.nullValue ? nullptr : value.data(),
                                           static_cast<uint32_t>(c.length), 0));
  }
}

TEST_F(KeyParamsTest, GetKeyProperty) {
  // "RSA" plus its terminator is four wide characters, which the assertion below pins to 16 bytes.
  Bytes rsa(4 * sizeof(wchar_t), 0);
  const wchar_t rsaText[] = L"RSA";
  memcpy(rsa.data(), rsaText, sizeof(rsaText));
  ASSERT_EQ(16u, rsa.size());
  // On success the value is copied to the start of the buffer, the rest of the offered room is
  // zeroed and bytes past the room stay untouched. On failure nothing is written and length keeps
  // the 0xAB it was given.
  struct Case {
    const char* name;
    const wchar_t* property;
    uint32_t keyType;
    bool withCertificate;
    bool nullValue;
    bool nullLength;
    uint32_t room;
    uint32_t result;
    Bytes value;  // expected at the start of the buffer; the rest of room is zero
    uint32_t length;
  } cases[] = {
      {"AlgorithmGroup", L"Algorithm Group", 1, true, false, false, 16, MV_NTE_OK, rsa, 16},
      {"AlgorithmGroupZeroesTheRest", L"Algorithm Group", 1, true, false, false, 40, MV_NTE_OK, rsa, 16},
      {"AlgorithmGroupLengthOnly", L"Algorithm Group", 1, true, true, false, 0, MV_NTE_OK, {}, 16},
      {"AlgorithmGroupShortBuffer", L"Algorithm Group", 1, true, false, false, 15, MV_NTE_FAIL, {}, 0xAB},
      {"AlgorithmGroupOfUnboundKey", L"Algorithm Group", 0, true, false, false, 16, MV_NTE_INVALID_PARAMETER, {},
       0xAB},
      {"Length", L"Length", 1, true, false, false, 4, MV_NTE_OK, U32(256), 4},
      {"PublicKeyLength", L"PublicKeyLength", 1, true, false, false, 8, MV_NTE_OK, U32(256), 4},
      {"PublicKeyLengthShortBuffer", L"PublicKeyLength", 1, true, false, false, 3, MV_NTE_FAIL, {}, 0xAB},
      {"Ephemeral", L"CLR IsEphemeral", 1, true, false, false, 4, MV_NTE_OK, U32(1), 4},
      {"OtherName", L"Export Policy", 1, true, false, false, 4, MV_NTE_INVALID_PARAMETER, {}, 0xAB},
      {"NoName", nullptr, 1, true, false, false, 4, MV_NTE_INVALID_PARAMETER, {}, 0xAB},
      {"NoLengthPointer", L"Length", 1, true, false, true, 4, MV_NTE_INVALID_PARAMETER, {}, 0xAB},
      {"NoCertificate", L"Length", 1, false, false, false, 4, MV_NTE_INVALID_PARAMETER, {}, 0xAB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh key. keyType 0 together with a certificate is still refused for
    // Algorithm Group.
    TMVProviderKey target;
    target.KeyType = c.keyType;
    target.CertificateKey = c.withCertificate ? &certificate : nullptr;
    std::vector<uint8_t> buffer(64, 0xEE);
    uint32_t length = 0xAB;
    EXPECT_EQ(c.result, target.GetKeyProperty(c.property, c.nullValue ? nullptr : buffer.data(), c.room,
                                              c.nullLength ? nullptr : &length, 0));
    EXPECT_EQ(c.length, length);
    if (c.result == MV_NTE_OK && !c.nullValue) {
      EXPECT_EQ(c.value, Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.value.size())));
      for (size_t i = c.value.size(); i < c.room; ++i) ASSERT_EQ(0x00, buffer[i]) << i;
      for (size_t i = c.room; i < buffer.size(); ++i) ASSERT_EQ(0xEE, buffer[i]) << i;
    } else {
      // A null-value query or any failure leaves the whole buffer at its sentinel.
      for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(0xEE, buffer[i]) << i;
    }
  }
}

// AddNewKey() gives an unbound key (type 0, no certificate). AddNewKey(&certificate) gives a bound
// key of type 1 with PKCS1 padding. An explicit null makes AddNewKey return null and Add return
// false, and neither adds to the count.
TEST_F(KeyParamsTest, KeyList) {
  TMVListProviderKey list;
  TMVProviderKey* plain = list.AddNewKey();
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(0u, plain->KeyType);
  EXPECT_EQ(nullptr, plain->CertificateKey);
  TMVProviderKey* bound = list.AddNewKey(&certificate);
  ASSERT_NE(nullptr, bound);
  EXPECT_EQ(1u, bound->KeyType);
  EXPECT_EQ(&certificate, bound->CertificateKey);
  EXPECT_EQ(TKP_PAD_PKCS1, bound->KeyPadding);
  EXPECT_EQ(nullptr, list.AddNewKey(nullptr));
  EXPECT_FALSE(list.Add(nullptr));
  ASSERT_EQ(2u, list.Count());
  EXPECT_EQ(plain, list.Get(0));
  EXPECT_EQ(bound, list.Get(1));
  // An index past the end returns null rather than failing.
  EXPECT_EQ(nullptr, list.Get(2));

  // Removed, not destroyed: the caller still holds it; a second removal finds nothing.
  EXPECT_TRUE(list.Delete(plain));
  EXPECT_FALSE(list.Delete(plain));
  EXPECT_FALSE(list.Delete(nullptr));
  EXPECT_EQ(1u, list.Count());
  // The removed key is still alive and usable; its mode is 1, the same default that GetParam
  // reports.
  EXPECT_EQ(1u, plain->KeyMode);
  // Delete only removes the entry, so the test frees the key itself.
  delete plain;

  // After Add the list owns the key and destroys it on Clear.
  TMVProviderKey* added = new TMVProviderKey();
  EXPECT_TRUE(list.Add(added));
  EXPECT_EQ(2u, list.Count());
  // Clear and the destructor destroy what the list holds (the sanitizer build sees a leak or a
  // double free).
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(0u, list.Count());
  // The list stays usable after Clear; this key is left for the list's destructor.
  ASSERT_NE(nullptr, list.AddNewKey(&certificate));
}

}  // namespace
