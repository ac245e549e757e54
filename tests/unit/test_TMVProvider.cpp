// The provider: counted sessions over the local store "MY", keys opened by serial number, hash
// objects bound by ALG_ID, handle checks, parameters, result copies, and the result conversions
// for the token extension and the PKCS#11 module.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ProviderTestSupport.h"

namespace {

using providertest::ProductTest;

// Lowercases the text byte by byte; the cast to unsigned char keeps tolower defined for bytes
// above 127. The key tests use it to show that OpenKey matches serial numbers whatever their case.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Before each test, two certificates are installed in the store and fresh mvClient and mvProvider
// globals are created. The provider works through these globals, so both must exist before the
// first session opens. A test that closes all its sessions leaves the provider with no keys, hash
// objects or loaded certificates.
class TMVProviderTest : public ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    serial4096 = InstallFixture("ee4096");
    serial1024 = InstallFixture("ee1024");
    ASSERT_FALSE(serial4096.empty());
    ASSERT_FALSE(serial1024.empty());
    mvClient = new ROvuraVovozav();
    mvProvider = new TMVProvider();
    provider = mvProvider;
  }

  // OpenStorageProvider hands back the session handle, which in these tests is the provider object
  // itself; the session count is kept inside it. A nonzero result is recorded as a failure, but
  // the test goes on with whatever handle came back.
  TMVProvider* Open() {
    TMVProvider* session = nullptr;
    EXPECT_EQ(provider->OpenStorageProvider(&session), 0u);
    return session;
  }
  // Passes 2 as the legacy key spec, which OpenKey stores in dwLegacyKeySpec, and 0 as flags. A
  // failed open is recorded and returns a null key.
  TMVProviderKey* Key(TMVProvider* session, const std::string& serial) {
    TMVProviderKey* key = nullptr;
    EXPECT_EQ(session->OpenKey(&key, serial.c_str(), 2, 0), 0u);
    return key;
  }

  // Holds the same object as mvProvider, so a test that nulls the global (SessionOfAKey) can put
  // it back.
  TMVProvider* provider = nullptr;
  std::string serial4096, serial1024;
};

// ---- sessions ----

TEST_F(TMVProviderTest, FirstSessionLoadsTheStoreAndTheLastCloseDropsEverything) {
  // Nothing of the store is loaded before a session opens. The first Open reads both installed
  // fixtures, so the count is 2.
  ASSERT_EQ(mvClient->ListCertStore.Count(), 0u);
  TMVProvider* first = Open();
  EXPECT_EQ(first, provider);
  EXPECT_EQ(mvClient->ListCertStore.Count(), 2u);

  // A certificate installed while a session is open shows only after the last close.
  ASSERT_FALSE(InstallFixture("ee2048").empty());
  // A second Open only raises QtdProvSession to 2 and does not read the store again, which is why
  // the ee2048 certificate installed just above is not counted.
  TMVProvider* second = Open();
  EXPECT_EQ(second, provider);
  EXPECT_EQ(provider->QtdProvSession, 2u);
  EXPECT_EQ(mvClient->ListCertStore.Count(), 2u);

  TMVProviderKey* key = Key(first, serial4096);
  TMVProviderDataHash* hash = nullptr;
  ASSERT_EQ(provider->CreateHash(key, 0x800C, 0, &hash), 0u);

  // Two sessions, one close: the keys and hash objects stay.
  EXPECT_EQ(provider->FreeProvider(second), 0u);
  // mvCheckParamExt gives 0 only when the session, key and hash are all found in the provider's
  // lists. These tests use it to tell whether a handle is still registered.
  EXPECT_EQ(mvCheckParamExt(provider, key, hash), 0u);
  EXPECT_EQ(mvClient->ListCertStore.Count(), 2u);

  // The second close: every key, hash object and loaded certificate is gone.
  EXPECT_EQ(provider->FreeProvider(first), 0u);
  EXPECT_EQ(provider->QtdProvSession, 0u);
  EXPECT_EQ(provider->ListProvKey.Count(), 0u);
  EXPECT_EQ(provider->ListProvDataHash.Count(), 0u);
  EXPECT_EQ(mvClient->ListCertStore.Count(), 0u);
  // Once the last session closes, the key is no longer in ListProvKey, so the check answers 6, the
  // code for a handle that is not found.
  EXPECT_EQ(mvCheckParamExt(provider, key), 6u);

  // The next first open reads the store again.
  Open();
  // Three certificates: the two fixtures plus ee2048, which only a first open after the last close
  // picks up.
  EXPECT_EQ(mvClient->ListCertStore.Count(), 3u);
  EXPECT_EQ(provider->FreeProvider(provider), 0u);
}

TEST_F(TMVProviderTest, CloseWithoutAnOpenSessionIsRefusedAndChangesNothing) {
  // A close while the count is zero returns the same code that null arguments get, and
  // QtdProvSession stays at 0.
  EXPECT_EQ(provider->FreeProvider(provider), 0x80090027u);
  EXPECT_EQ(provider->QtdProvSession, 0u);

  // After a balanced pair an extra close is refused too; the count never wraps, so the next
  // pair still ends with the keys dropped.
  TMVProvider* session = Open();
  EXPECT_EQ(provider->FreeProvider(session), 0u);
  EXPECT_EQ(provider->FreeProvider(session), 0x80090027u);
  EXPECT_EQ(provider->QtdProvSession, 0u);
  // Second balanced pair: had the extra close wrapped the counter below zero, this close would not
  // bring it to zero and the key would survive, making the last check fail.
  session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(provider->FreeProvider(session), 0u);
  EXPECT_EQ(provider->ListProvKey.Count(), 0u);
}

TEST_F(TMVProviderTest, NullSessionArgumentsAreRefused) {
  EXPECT_EQ(provider->OpenStorageProvider(nullptr), 0x80090027u);
  EXPECT_EQ(provider->QtdProvSession, 0u);
  EXPECT_EQ(mvClient->ListCertStore.Count(), 0u);
  Open();
  EXPECT_EQ(provider->FreeProvider(nullptr), 0x80090027u);
  EXPECT_EQ(provider->QtdProvSession, 1u);
  EXPECT_EQ(provider->FreeProvider(provider), 0u);
}

// Passing a key to FreeProvider drops that key even while the count stays above zero; the key
// opened through the other session stays registered.
TEST_F(TMVProviderTest, CloseWithAKeyWhileAnotherSessionIsOpenDropsThatKeyOnly) {
  TMVProvider* first = Open();
  TMVProvider* second = Open();
  TMVProviderKey* dropped = Key(first, serial4096);
  TMVProviderKey* kept = Key(second, serial1024);
  EXPECT_EQ(provider->FreeProvider(first, dropped), 0u);
  EXPECT_EQ(mvCheckParamExt(provider, dropped), 6u);
  EXPECT_EQ(mvCheckParamExt(provider, kept), 0u);
  EXPECT_EQ(provider->ListProvKey.Count(), 1u);
  EXPECT_EQ(provider->FreeProvider(second), 0u);
}

// ---- keys ----

TEST_F(TMVProviderTest, OpenKeyFindsTheSerialInAnyCaseAndBindsANewKeyEachTime) {
  TMVProvider* session = Open();
  // If the serial number held only digits, lowering it would change nothing and the
  // case-insensitive match would go untested.
  ASSERT_NE(serial4096, Lower(serial4096)) << "the fixture's serial number must hold letters";
  TMVProviderKey* key = nullptr;
  ASSERT_EQ(session->OpenKey(&key, Lower(serial4096).c_str(), 2, 0), 0u);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->KeyType, 1u);
  ASSERT_NE(key->CertificateKey, nullptr);
  EXPECT_STREQ(key->CertificateKey->SerialNumber.Text(), serial4096.c_str());
  EXPECT_EQ(key->hProvSession, provider);
  EXPECT_EQ(key->dwLegacyKeySpec, 2u);

  // Opening the same serial number again creates a second key object that shares the loaded
  // certificate; both keys stay in ListProvKey.
  TMVProviderKey* again = Key(session, serial4096);
  EXPECT_NE(again, key);
  EXPECT_EQ(again->CertificateKey, key->CertificateKey);
  EXPECT_EQ(provider->ListProvKey.Count(), 2u);
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

TEST_F(TMVProviderTest, OpenKeyRefusals) {
  TMVProvider* session = Open();
  TMVProviderKey* key = nullptr;
  struct Case {
    const char* name;
    TMVProviderKey** out;
    const char* serial;
    uint32_t result;
  } cases[] = {
      {"NoOutPointer", nullptr, serial4096.c_str(), 0x80090027u},
      {"NoName", &key, nullptr, 0x80090027u},
      {"UnknownSerial", &key, "0BADC0DE", 0x8009000Du},
      {"EmptyName", &key, "", 0x8009000Du},
  };
  // Every refusal must leave the out pointer null and the key list empty. An unknown serial and an
  // empty name share the not-found code, while missing pointers get the argument code.
  for (const Case& c : cases) {
    EXPECT_EQ(session->OpenKey(c.out, c.serial, 0, 0), c.result) << c.name;
    EXPECT_EQ(key, nullptr) << c.name;
    EXPECT_EQ(provider->ListProvKey.Count(), 0u) << c.name;
  }
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

TEST_F(TMVProviderTest, FreeKeyInvalidatesTheHandleAndForgetsTheSignatureToken) {
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  TMVProviderKey* other = Key(session, serial1024);
  // Stands for a signature token obtained earlier. FreeKey must clear both the flag and the stored
  // value.
  mvClient->Conex.TokenSign.TokenValue.Add("token-of-the-key");
  mvClient->Conex.TokenSign.HasToken = 1;

  EXPECT_EQ(provider->FreeKey(key), 0u);
  EXPECT_EQ(mvCheckParamExt(provider, key), 6u);
  EXPECT_EQ(mvCheckParamExt(provider, other), 0u);
  EXPECT_EQ(mvClient->Conex.TokenSign.HasToken, 0u);
  EXPECT_EQ(mvClient->Conex.TokenSign.TokenValue.Count(), 0u);

  // The key is already gone from the list, so a second free is not found. Only the other key
  // remains, so the count is 1.
  EXPECT_EQ(provider->FreeKey(key), 0x8009000Eu) << "a key no longer in the list";
  EXPECT_EQ(provider->FreeKey(nullptr), 0x80090027u);
  EXPECT_EQ(provider->ListProvKey.Count(), 1u);
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

// ---- hash objects ----

struct HashCase {
  const char* name;
  uint32_t algID;
  uint32_t result;
  // Null for rejected ALG_IDs, which get no row.
  const wchar_t* row;       // the bound row's name
  uint64_t prefixLength;    // its DigestInfo prefix
};

// Combines the provider fixture with value parameters, so each ALG_ID runs against fresh sessions.
class TMVProviderHashTest : public TMVProviderTest, public ::testing::WithParamInterface<HashCase> {};

TEST_P(TMVProviderHashTest, CreateHashBindsTheRowOfTheAlgID) {
  const HashCase& c = GetParam();
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  TMVProviderDataHash* hash = nullptr;
  // On success, the hash object points at the padding-table row chosen by the ALG_ID. On failure,
  // 0x80090020 is returned and no object is kept.
  EXPECT_EQ(provider->CreateHash(key, c.algID, 0, &hash), c.result);
  if (c.result == 0) {
    ASSERT_NE(hash, nullptr);
    ASSERT_NE(hash->HashPaddingOIDInfo, nullptr);
    EXPECT_STREQ(hash->HashPaddingOIDInfo->PaddingDesc, c.row);
    EXPECT_EQ(hash->HashPaddingOIDInfo->LenBuffPaddingOID, c.prefixLength);
    EXPECT_EQ(mvCheckParamExt(provider, key, hash), 0u);
    EXPECT_EQ(provider->ListProvDataHash.Count(), 1u);
  } else {
    EXPECT_EQ(hash, nullptr);
    EXPECT_EQ(provider->ListProvDataHash.Count(), 0u) << "no hash object left behind";
  }
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

// Test names are taken from the name field, so every row's name must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    AlgIDs, TMVProviderHashTest,
    ::testing::Values(HashCase{"NoHash", 0, 0, L"NONE", 0}, HashCase{"MD2", 0x8001, 0, L"MD2", 18},
                      HashCase{"MD5", 0x8003, 0, L"MD5", 18}, HashCase{"SHA1", 0x8004, 0, L"SHA1", 15},
                      HashCase{"SHA256", 0x800C, 0, L"SHA256", 19}, HashCase{"SHA384", 0x800D, 0, L"SHA384", 19},
                      HashCase{"SHA512", 0x800E, 0, L"SHA512", 19},
                      // Hash kinds are not ALG_IDs: 6 is the kind of SHA-256.
                      HashCase{"KindOfSHA256", 6, 0x80090020, nullptr, 0},
                      HashCase{"KindOfRawSHA1", 9, 0x80090020, nullptr, 0},
                      HashCase{"SHA224", 0x802D, 0x80090020, nullptr, 0},
                      HashCase{"AllBits", 0xFFFFFFFF, 0x80090020, nullptr, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TMVProviderTest, HashObjectArgumentsAndRemoval) {
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  TMVProviderDataHash* hash = nullptr;
  // A null key or a null out pointer is refused before any hash object is made.
  EXPECT_EQ(provider->CreateHash(nullptr, 0, 0, &hash), 0x80090027u);
  EXPECT_EQ(provider->CreateHash(key, 0, 0, nullptr), 0x80090027u);
  EXPECT_EQ(provider->ListProvDataHash.Count(), 0u);

  ASSERT_EQ(provider->CreateHash(key, 0x8004, 0, &hash), 0u);
  EXPECT_EQ(provider->DestroyHash(nullptr), 0x80090027u);
  EXPECT_EQ(provider->DestroyHash(hash), 0u);
  EXPECT_EQ(mvCheckParamExt(provider, key, hash), 6u);
  // After DestroyHash the object is no longer in ListProvDataHash, so destroying it again is not
  // found.
  EXPECT_EQ(provider->DestroyHash(hash), 0x8009000Eu);
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

// ---- handle checks ----

TEST_F(TMVProviderTest, HandleChecks) {
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  TMVProviderDataHash* hash = nullptr;
  ASSERT_EQ(provider->CreateHash(key, 0, 0, &hash), 0u);
  // These three objects are constructed locally and never registered with the provider, so they
  // appear in none of its lists.
  TMVProvider stranger;
  TMVProviderKey foreignKey;
  TMVProviderDataHash foreignHash;
  // Each got value is computed while the array is built, so all the checks run, in row order,
  // before any assertion.
  struct Case {
    const char* name;
    uint32_t result;
    uint32_t got;
  } cases[] = {
      {"SessionOnly", 0, mvCheckParamExt(session)},
      {"NoSession", 0x80090027, mvCheckParamExt(nullptr)},
      {"OtherProvider", 6, mvCheckParamExt(&stranger)},
      {"SessionAndKey", 0, mvCheckParamExt(session, key)},
      {"NoKey", 0x80090027, mvCheckParamExt(session, nullptr)},
      {"KeyNotInTheList", 6, mvCheckParamExt(session, &foreignKey)},
      {"All", 0, mvCheckParamExt(session, key, hash)},
      {"NoHash", 0x80090027, mvCheckParamExt(session, key, nullptr)},
      {"HashNotInTheList", 6, mvCheckParamExt(session, key, &foreignHash)},
      {"KeyCheckedBeforeHash", 6, mvCheckParamExt(session, &foreignKey, nullptr)},
      {"UncheckedKeyIsIgnored", 0, mvCheckParamExt(session, false, nullptr, true, hash)},
  };
  // KeyCheckedBeforeHash shows that the key is checked first: a foreign key gives 6 rather than
  // the null-hash argument code. UncheckedKeyIsIgnored uses the overload with one flag per handle,
  // and with the key flag false a null key is not looked at.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.result) << c.name;
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

TEST_F(TMVProviderTest, SessionOfAKey) {
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  TMVProviderKey foreignKey;
  TMVProvider* result = nullptr;
  // A null result pointer is refused. A null or foreign key gives 6 and leaves result untouched.
  EXPECT_EQ(mvGetProvSessionFromKey(nullptr, key), 0x80090027u);
  EXPECT_EQ(mvGetProvSessionFromKey(&result, &foreignKey), 6u);
  EXPECT_EQ(mvGetProvSessionFromKey(&result, nullptr), 6u);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(mvGetProvSessionFromKey(&result, key), 0u);
  EXPECT_EQ(result, provider);
  mvProvider = nullptr;
  // With mvProvider null, even a registered key gets the argument code, so the lookup goes through
  // the global.
  EXPECT_EQ(mvGetProvSessionFromKey(&result, key), 0x80090027u);
  mvProvider = provider;
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

// ---- parameters ----

std::vector<uint8_t> Number(uint32_t value) {
  // Copies the value in host byte order, the form in which GetParam writes numeric parameters.
  std::vector<uint8_t> bytes(4);
  memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Includes the terminating zero, because text parameters count their terminator in the returned
// size.
std::vector<uint8_t> TextZ(const std::string& text) { return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1); }

// The rows fix the result code for each parameter type. Types 7 and 99 get 0x8009000A, the same
// code SetParam gives, and the text types 4, 6, 36 and 43 return zero-terminated strings.
TEST_F(TMVProviderTest, GetParamValues) {
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  struct Case {
    uint32_t type;
    uint32_t result;
    std::vector<uint8_t> value;
  } cases[] = {
      {1, 259, {}},
      {2, 259, {}},
      {22, 259, {}},
      {3, 0, Number(11)},
      {4, 0, TextZ("CertStore_Corvane")},
      {5, 0, Number(512)},
      {6, 0, TextZ(serial4096)},
      {36, 0, TextZ(serial4096)},
      {16, 0, Number(1)},
      {17, 0, Number(1)},
      {27, 0, Number(0)},
      {34, 0, Number(1024)},
      {35, 0, Number(1024)},
      {38, 87, {}},
      {39, 0, Number(3)},
      {43, 0, TextZ(QVRP.myAPP_ModuleName)},
      {7, 0x8009000A, {}},
      {99, 0x8009000A, {}},
  };
  for (const Case& c : cases) {
    uint8_t buffer[64];
    // Filling the buffer with 0xA5 lets the check on its last byte show that GetParam cleared the
    // unused part of the 64 bytes.
    memset(buffer, 0xA5, sizeof(buffer));
    uint32_t size = sizeof(buffer);
    EXPECT_EQ(provider->GetParam(key, c.type, buffer, &size, 0), c.result) << "type " << c.type;
    if (c.result != 0) continue;
    ASSERT_EQ(size, c.value.size()) << "type " << c.type;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.value) << "type " << c.type;
    EXPECT_EQ(buffer[sizeof(buffer) - 1], 0) << "the rest of the buffer is zeroed, type " << c.type;
  }
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

TEST_F(TMVProviderTest, GetParamBufferSizes) {
  TMVProvider* session = Open();
  TMVProviderKey* key = Key(session, serial4096);
  const std::vector<uint8_t> name = TextZ("CertStore_Corvane");

  // Length query.
  uint32_t size = 0;
  // With a null buffer, GetParam only reports the needed size, terminator included.
  EXPECT_EQ(provider->GetParam(key, 4, nullptr, &size, 0), 0u);
  EXPECT_EQ(size, name.size());

  // One byte short: nothing copied, the buffer zeroed over its size, the needed size given.
  std::vector<uint8_t> buffer(name.size() + 4, 0xA5);
  size = static_cast<uint32_t>(name.size() - 1);
  // One byte short: it returns 234, zeroes exactly the size it was given, writes nothing past it
  // and reports the needed size.
  EXPECT_EQ(provider->GetParam(key, 4, buffer.data(), &size, 0), 234u);
  EXPECT_EQ(size, name.size());
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + name.size() - 1),
            std::vector<uint8_t>(name.size() - 1, 0));
  EXPECT_EQ(buffer[name.size() - 1], 0xA5) << "nothing written beyond the given size";

  // Exact size.
  size = static_cast<uint32_t>(name.size());
  EXPECT_EQ(provider->GetParam(key, 4, buffer.data(), &size, 0), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + name.size()), name);

  EXPECT_EQ(provider->GetParam(key, 4, buffer.data(), nullptr, 0), 0x80090027u);
  // The serial number needs the key's certificate.
  size = static_cast<uint32_t>(buffer.size());
  // The serial number is read from the key's certificate, so a null key is refused as an argument
  // error.
  EXPECT_EQ(provider->GetParam(nullptr, 6, buffer.data(), &size, 0), 0x80090027u);
  EXPECT_EQ(provider->FreeProvider(session), 0u);
}

TEST_F(TMVProviderTest, NoParameterCanBeSet) {
  const uint32_t value = 1;
  EXPECT_EQ(provider->SetParam(nullptr, 3, nullptr, 0), 0x80090027u);
  // A null value is refused as an argument error. Given a value, SetParam answers with the
  // unsupported-type code, so no type can be set.
  EXPECT_EQ(provider->SetParam(nullptr, 3, reinterpret_cast<const uint8_t*>(&value), 0), 0x8009000Au);
}

TEST(TMVProviderCopy, CopyDataResult) {
  TMVProvider provider;
  TZeltaMemory data, empty;
  data.Add("\x01\x02\x03\x04", 4);
  struct Case {
    const char* name;
    TZeltaMemory* source;
    bool withBuffer;
    bool withLength;
    uint32_t maxLength;
    bool invert;
    uint32_t result;
    // Preset to 0xFFFFFFFF, so a case that never writes the length shows as untouched.
    uint32_t length;            // *LenBuffToCopy afterwards (0xFFFFFFFF: untouched)
    std::vector<uint8_t> copied;  // the buffer's first bytes afterwards
  } cases[] = {
      {"NoSource", nullptr, true, true, 8, false, 0x80090027, 0xFFFFFFFF, {0, 0, 0, 0}},
      {"NoLengthPointer", &data, true, false, 8, false, 0x80090027, 0xFFFFFFFF, {0, 0, 0, 0}},
      {"EmptySource", &empty, true, true, 8, false, 0x80090027, 0xFFFFFFFF, {0, 0, 0, 0}},
      {"LengthQuery", &data, false, true, 0, false, 0, 4, {0, 0, 0, 0}},
      {"BufferShort", &data, true, true, 3, false, 0x80090004, 4, {0, 0, 0, 0}},
      {"Copy", &data, true, true, 4, false, 0, 4, {1, 2, 3, 4}},
      {"CopyReversed", &data, true, true, 8, true, 0, 4, {4, 3, 2, 1}},
  };
  // NoSource, NoLengthPointer and EmptySource are refused before anything is written. BufferShort
  // reports the needed 4 and copies nothing. CopyReversed writes 01 02 03 04 as 04 03 02 01.
  for (const Case& c : cases) {
    uint8_t buffer[8] = {};
    uint32_t length = 0xFFFFFFFF;
    EXPECT_EQ(provider.CopyDataResult(c.source, c.withBuffer ? buffer : nullptr, c.withLength ? &length : nullptr,
                                      c.maxLength, c.invert),
              c.result)
        << c.name;
    if (c.withLength) {
      EXPECT_EQ(length, c.length) << c.name;
    }
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), c.copied) << c.name;
  }
}

// ---- result conversions ----

TEST(TMVProviderResult, PKCS11CallersGetTheResultOfTheCodesKind) {
  // Maps provider codes to PKCS#11 results by kind: several argument codes share
  // CKR_ARGUMENTS_BAD, and any code not in the map becomes CKR_FUNCTION_FAILED.
  struct Case {
    uint32_t code;
    CK_RV value;
  } cases[] = {
      {0, CKR_OK},
      {0x80090027, CKR_ARGUMENTS_BAD},
      {0x80090002, CKR_ARGUMENTS_BAD},
      {87, CKR_ARGUMENTS_BAD},
      {0x8009000D, CKR_KEY_HANDLE_INVALID},
      {6, CKR_KEY_HANDLE_INVALID},
      {0x80090004, CKR_DATA_LEN_RANGE},
      {0x8009000E, CKR_HOST_MEMORY},
      {0x800704C7, CKR_FUNCTION_CANCELED},
      // Everything else is a failure, never the code's low byte.
      {0x80090020, CKR_FUNCTION_FAILED},
      {0x80090021, CKR_FUNCTION_FAILED},
      {0x80090022, CKR_FUNCTION_FAILED},
      {0x80090009, CKR_FUNCTION_FAILED},
      {0x8009000A, CKR_FUNCTION_FAILED},
      {0x80090006, CKR_FUNCTION_FAILED},
      {234, CKR_FUNCTION_FAILED},
      {259, CKR_FUNCTION_FAILED},
      {0x100, CKR_FUNCTION_FAILED},
      {4, CKR_FUNCTION_FAILED},
  };
  for (const auto& c : cases) {
    // errno is preset to a value no case uses, so a conversion that failed to store the whole code
    // as the last error would show.
    errno = 12345;
    EXPECT_EQ(mvConvResulCK(c.code), c.value) << std::hex << c.code;
    EXPECT_EQ(static_cast<uint32_t>(errno), c.code) << "the last error is the whole code " << std::hex << c.code;
  }
}

// The token-extension conversion returns true only for 0, and it also leaves the full code in
// errno.
TEST(TMVProviderResult, TokenExtensionGetsTrueOnlyForZero) {
  for (uint32_t code : {0u, 6u, 0x80090027u, 0x800704C7u}) {
    errno = 12345;
    EXPECT_EQ(mvConvResultNTE(code), code == 0) << std::hex << code;
    EXPECT_EQ(static_cast<uint32_t>(errno), code) << std::hex << code;
  }
}

}  // namespace
