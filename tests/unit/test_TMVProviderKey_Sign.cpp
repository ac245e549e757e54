// Signatures through the stand-in's HSM with a stored access token: PKCS#1 v1.5 of every SHA and
// PSS of the raw hash kinds, each verified by OpenSSL with the user's certificate (2048 and 4096
// bits); the one-entry result cache, answered only for the very same request; a remote failure
// shown in the error window; and inputs refused before anyone is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyProviderFixture.h"

using keytest::Bytes;
using keytest::Concat;
using keytest::ToBytes;

namespace {

class KeySignTest : public keytest::KeyProviderTest {};

struct SignCase {
  const char* name;
  THashAlgType type;
  uint32_t paddingCode;  // SetParam's code
  const EVP_MD* (*md)();
  int opensslPadding;
  bool callerDigestInfo;  // the caller hands the DigestInfo itself (no hash kind)
};

const SignCase kSignCases[] = {
    {"Sha1Pkcs1", THT_SHA1, 5, EVP_sha1, RSA_PKCS1_PADDING, false},
    {"Sha256Pkcs1", THT_SHA256, 5, EVP_sha256, RSA_PKCS1_PADDING, false},
    {"Sha384Pkcs1", THT_SHA384, 4, EVP_sha384, RSA_PKCS1_PADDING, false},
    {"Sha512Pkcs1", THT_SHA512, 5, EVP_sha512, RSA_PKCS1_PADDING, false},
    {"CallerDigestInfoPkcs1", THT_NONE, 5, EVP_sha256, RSA_PKCS1_PADDING, true},
    {"RawSha1Pss", THT_RAW_SHA1, 7, EVP_sha1, RSA_PKCS1_PSS_PADDING, false},
    {"RawSha256Pss", THT_RAW_SHA256, 6, EVP_sha256, RSA_PKCS1_PSS_PADDING, false},
    {"RawSha384Pss", THT_RAW_SHA384, 7, EVP_sha384, RSA_PKCS1_PSS_PADDING, false},
    {"RawSha512Pss", THT_RAW_SHA512, 7, EVP_sha512, RSA_PKCS1_PSS_PADDING, false},
};

TEST_F(KeySignTest, SignaturesVerifyWithTheUsersCertificate) {
  for (const char* user : {"rsa2048", "rsa4096"}) {
    SCOPED_TRACE(user);
    Bind(user);
    StoreAccessToken(user);
    ASSERT_TRUE(Provider().ClearRequestLog());
    for (const SignCase& c : kSignCases) {
      SCOPED_TRACE(c.name);
      const Bytes digest = keytest::Digest(c.md(), std::string("documento ") + c.name + user);
      TZeltaMemory in, out;
      keytest::SetMemory(&in, c.callerDigestInfo ? Concat(keytest::DigestInfoPrefix(digest.size()), digest) : digest);
      // The callers' road: the login (the stored token), the padding, the signature.
      ASSERT_EQ(MV_NTE_OK, key.VerifyLogin(false, 0));
      uint32_t code = c.paddingCode;
      ASSERT_EQ(MV_NTE_OK, key.SetParam(MV_KP_PADDING, reinterpret_cast<const uint8_t*>(&code), 0));
      ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptHash(&in, &out, c.type, true, true)) << Conex().Request_MsgErro.Text();
      ASSERT_EQ(certificate.KeyLenght, out.Count());
      EXPECT_TRUE(keytest::VerifyDigest(publicKey.get(), c.opensslPadding, c.md(), digest, ToBytes(out)));
      Bytes other = digest;
      other[0] ^= 0x80;
      EXPECT_FALSE(keytest::VerifyDigest(publicKey.get(), c.opensslPadding, c.md(), other, ToBytes(out)));
    }
    EXPECT_EQ(sizeof(kSignCases) / sizeof(kSignCases[0]), SignatureRequests());
  }
  EXPECT_TRUE(aux->Runs().empty());
}

// ---- the cache ----

enum InputKind { DIGEST_INFO_A, DIGEST_INFO_B, BLOCK_OF_KEY_LENGTH, RAW_DIGEST };
enum Relation { SAME_RESULT, OTHER_RESULT, ANY_RESULT };

struct Call {
  TKeyPadding padding;
  InputKind input;
  bool isEncrypt;
  bool isPrivate;
  uint32_t sha;
};

struct CacheCase {
  const char* name;
  Call first;
  Call second;
  uint32_t secondCode;
  uint64_t newRequests;  // made by the second call
  Relation relation;
};

const Call kBase = {TKP_PAD_PKCS1, DIGEST_INFO_A, true, true, 32};

const CacheCase kCacheCases[] = {
    {"SameRequestTwice", kBase, kBase, MV_NTE_OK, 0, SAME_RESULT},
    {"OtherInput", kBase, {TKP_PAD_PKCS1, DIGEST_INFO_B, true, true, 32}, MV_NTE_OK, 1, OTHER_RESULT},
    {"PublicKeySide", kBase, {TKP_PAD_PKCS1, DIGEST_INFO_A, true, false, 32}, MV_NTE_OK, 0, OTHER_RESULT},
    {"OtherPadding", kBase, {TKP_PAD_ISO7816, DIGEST_INFO_A, true, true, 32}, MV_NTE_OK, 1, OTHER_RESULT},
    // PKCS#1 does not read the variant: the fresh signature has the same bytes, but it is fresh.
    {"OtherHashVariant", kBase, {TKP_PAD_PKCS1, DIGEST_INFO_A, true, true, 48}, MV_NTE_OK, 1, ANY_RESULT},
    {"OtherDirection", {TKP_PAD_NONE, BLOCK_OF_KEY_LENGTH, true, true, 0},
     {TKP_PAD_NONE, BLOCK_OF_KEY_LENGTH, false, true, 0}, MV_NTE_OK, 1, ANY_RESULT},
    // A salted signature is kept as well: the same request gets the same signature.
    {"PssSameRequestTwice", {TKP_PAD_PSS, RAW_DIGEST, true, true, 32}, {TKP_PAD_PSS, RAW_DIGEST, true, true, 32},
     MV_NTE_OK, 0, SAME_RESULT},
    // Another variant does not fit the hash: refused, never answered with the kept signature.
    {"PssOtherHashVariant", {TKP_PAD_PSS, RAW_DIGEST, true, true, 32}, {TKP_PAD_PSS, RAW_DIGEST, true, true, 48},
     MV_NTE_INVALID_PARAMETER, 0, OTHER_RESULT},
};

class KeyCacheTest : public keytest::KeyProviderTest, public ::testing::WithParamInterface<CacheCase> {
 protected:
  Bytes Input(InputKind kind) {
    const Bytes a = keytest::Digest(EVP_sha256(), "documento A");
    switch (kind) {
      case DIGEST_INFO_A: return Concat(keytest::DigestInfoPrefix(32), a);
      case DIGEST_INFO_B: return Concat(keytest::DigestInfoPrefix(32), keytest::Digest(EVP_sha256(), "documento B"));
      case BLOCK_OF_KEY_LENGTH: return keytest::Pkcs1Type1(Concat(keytest::DigestInfoPrefix(32), a), 256);
      case RAW_DIGEST: return a;
    }
    return {};
  }
  uint32_t Run(const Call& call, Bytes* result) {
    key.KeyPadding = call.padding;
    TZeltaMemory in, out;
    keytest::SetMemory(&in, Input(call.input));
    uint32_t code = key.EncryptDecrypt(&in, &out, call.isEncrypt, call.isPrivate, call.sha);
    *result = ToBytes(out);
    return code;
  }
};

TEST_P(KeyCacheTest, AnswersOnlyTheVerySameRequest) {
  const CacheCase& c = GetParam();
  Bind("rsa2048");
  StoreAccessToken("rsa2048");
  ASSERT_EQ(MV_NTE_OK, key.VerifyLogin(false, 0));
  ASSERT_TRUE(Provider().ClearRequestLog());
  Bytes first, second;
  ASSERT_EQ(MV_NTE_OK, Run(c.first, &first)) << Conex().Request_MsgErro.Text();
  ASSERT_EQ(256u, first.size());
  ASSERT_EQ(1u, SignatureRequests());
  ASSERT_EQ(c.secondCode, Run(c.second, &second));
  EXPECT_EQ(1u + c.newRequests, SignatureRequests());
  if (c.relation == SAME_RESULT) {
    EXPECT_EQ(first, second);
  }
  if (c.relation == OTHER_RESULT) {
    EXPECT_NE(first, second);
  }
  if (c.secondCode != MV_NTE_OK) {
    // The refusal dropped the cache: the first request is made again.
    Bytes third;
    ASSERT_EQ(MV_NTE_OK, Run(c.first, &third));
    EXPECT_EQ(2u + c.newRequests, SignatureRequests());
  }
  EXPECT_TRUE(aux->Runs().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyCacheTest, ::testing::ValuesIn(kCacheCases),
                         [](const ::testing::TestParamInfo<CacheCase>& row) { return row.param.name; });

// ---- remote failures ----

TEST_F(KeySignTest, RemoteFailureShowsTheProvidersMessageAndDropsTheCache) {
  struct Case {
    const char* name;
    const char* fault;
  } cases[] = {
      {"HsmFailure",
       "{\"envelope\":{\"status\":500,\"message\":\"5008 - Ocorreu um erro ao executar o encrypt no HSM.\"}}"},
      {"ShortSignature", "{\"signature\":\"short\"}"},
      {"ConnectionClosed", "{\"close\":true}"},
  };
  Bind("rsa2048");
  StoreAccessToken("rsa2048");
  const Bytes digest = keytest::Digest(EVP_sha256(), "documento remoto");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aux->Reset();
    ASSERT_EQ(MV_NTE_OK, key.VerifyLogin(false, 0));
    TZeltaMemory in, out;
    keytest::SetMemory(&in, digest);
    ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptHash(&in, &out, THT_SHA256, true, true));
    const Bytes good = ToBytes(out);
    // A different hash, so that the request really goes out.
    Bytes otherDigest = digest;
    otherDigest[0] ^= 1;
    keytest::SetMemory(&in, otherDigest);
    ASSERT_TRUE(Provider().PushFault("signature", c.fault));
    out.Clear();
    out.Add("untouched");
    EXPECT_EQ(MV_NTE_SYS_ERR, key.EncryptDecryptHash(&in, &out, THT_SHA256, true, true));
    EXPECT_EQ("untouched", std::string(out.Text()));
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataValue.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataResult.Count());
    std::vector<keytest::AuxRun> runs = aux->RunsWhenRecorded(1);
    ASSERT_EQ(1u, runs.size());
    ExpectErrorWindow(runs[0], Conex().Request_MsgErro.Text());

    // The first hash again: asked anew (the failure dropped what was kept), same signature.
    const uint64_t before = SignatureRequests();
    keytest::SetMemory(&in, digest);
    ASSERT_EQ(MV_NTE_OK, key.EncryptDecryptHash(&in, &out, THT_SHA256, true, true));
    EXPECT_EQ(before + 1, SignatureRequests());
    EXPECT_EQ(good, ToBytes(out));
  }
}

// ---- inputs refused before anyone is asked ----

struct RefusedCase {
  const char* name;
  THashAlgType type;
  size_t length;  // 0: the key length plus one
  uint32_t paddingCode;
  uint32_t code;
};

const RefusedCase kRefusedCases[] = {
    {"DigestOfWrongLength", THT_SHA256, 20, 5, MV_NTE_INVALID_PARAMETER},
    {"Sha224", THT_SHA224, 28, 5, MV_NTE_FAIL},
    {"RawSha224Pss", THT_RAW_SHA224, 28, 7, MV_NTE_FAIL},
    {"DataLongerThanTheKey", THT_NONE, 0, 5, MV_NTE_FAIL},
    {"PrefixedHashWithPss", THT_SHA256, 32, 7, MV_NTE_INVALID_PARAMETER},
};

// The PKCS#11 module's and the token extension's road: check, login, padding, signature.
uint32_t CallerSign(TMVProviderKey* key, const TZeltaMemory* in, TZeltaMemory* out, THashAlgType type,
                    uint32_t paddingCode) {
  const TKeyPadding padding = paddingCode >= 6 ? TKP_PAD_PSS : TKP_PAD_PKCS1;
  uint32_t code = key->CheckSignInput(in, type, true, padding);
  if (code == MV_NTE_OK) code = key->VerifyLogin(false, 0);
  if (code == MV_NTE_OK) code = key->SetParam(MV_KP_PADDING, reinterpret_cast<const uint8_t*>(&paddingCode), 0);
  if (code == MV_NTE_OK) code = key->EncryptDecryptHash(in, out, type, true, true);
  return code;
}

TEST_F(KeySignTest, BadInputIsRefusedBeforeTheApprovalAndTheProvider) {
  Bind("rsa2048");
  const std::string token = Provider().IssueAccessToken("rsa2048");
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(Provider().ClearRequestLog());
  aux->Answer("19");
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory in, out;
    keytest::SetMemory(&in, keytest::Pattern(c.length ? c.length : certificate.KeyLenght + 1u));
    out.Add("untouched");
    // No stored token: a prompt would start Tokora_AUX.
    EXPECT_EQ(c.code, CallerSign(&key, &in, &out, c.type, c.paddingCode));
    // With a token in the slots, the operation itself sends nothing either.
    TMVConex& conex = Conex();
    conex.TokenSocket.Certificate = &certificate;
    conex.TokenSocket.HasToken = 1;
    conex.TokenAuthentic.HasToken = 1;
    conex.TokenSign.Clear();
    conex.TokenSign.TokenValue.Add(token.c_str());
    conex.TokenSign.HasToken = 1;
    key.KeyPadding = c.paddingCode >= 6 ? TKP_PAD_PSS : TKP_PAD_PKCS1;
    EXPECT_EQ(c.code, key.EncryptDecryptHash(&in, &out, c.type, true, true));
    EXPECT_EQ("untouched", std::string(out.Text()));
    conex.TokenSign.Clear();
  }
  EXPECT_TRUE(aux->Runs().empty());
  EXPECT_EQ(0u, AllRequests());

  // Control: a good input goes on to the approval (closed here by the user).
  TZeltaMemory in, out;
  keytest::SetMemory(&in, keytest::Digest(EVP_sha256(), "bom"));
  EXPECT_EQ(MV_NTE_USER_CANCELLED, CallerSign(&key, &in, &out, THT_SHA256, 5));
  std::vector<keytest::AuxRun> runs = aux->Runs();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ("PUSH", runs[0].Action);
  EXPECT_EQ(0u, SignatureRequests());
}

}  // namespace
