// The signature request against the stand-in's HSM: blocks padded to the key length come back
// as signatures that OpenSSL verifies with the user's public key; every fault of the answer
// (signatures short, long, unknown, duplicated, left out, undecodable; transport and envelope
// faults) fails the request and leaves no item marked signed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConexTestSupport.h"
#include "LogCapture.h"
#include "ProviderTestEnv.h"
#include "ROvuraVovozav.h"
#include "TMVSignHash.h"
#include "TModAppConfig.h"
#include "TZeltaCertificate.h"

using conextest::Field;
using conextest::Text;

namespace {

// Expected Request_MsgErro after any fault that has no specific message of its own;
// FaultsFailAndLeaveNothingSigned compares against it whenever a case's msgErro is null.
const char kDefaultMsg[] = "Ocorreu um erro interno. Tente novamente.";
// Expected Request_MsgErro for a status 500 carrying a 5008 message, both from an envelope fault
// and from a block the HSM refuses; the newline and single-byte escapes must match byte for byte,
// since the check is plain string equality.
const char kBrowserMsg[] = "5008: este navegador n\xE3o \xE9 compat\xEDvel.\nFavor tentar novamente no Google Chrome.";

// Fixture for the sign tests and, through inheritance, for the parameterized refusal test: one
// provider environment serves the whole suite, while each test gets a fresh root and its own
// certificate.
class TMVConexSignTest : public ::testing::Test {
 protected:
  // Built once per suite, so every test talks to the same provider; the Reset in SetUp is what
  // keeps one test's provider state away from the next.
  static void SetUpTestSuite() { env = new ProviderTestEnv(); }
  // Nulls the pointer after deleting so nothing can reach the freed environment afterwards.
  static void TearDownTestSuite() {
    delete env;
    env = nullptr;
  }

  void SetUp() override {
    // Stops the test, printing the environment's error text, before any provider call is made.
    ASSERT_TRUE(env->Ready()) << env->ErrorText();
    // Puts the shared provider back into a known state before each test; a false return ends the
    // test.
    ASSERT_TRUE(Provider().Reset());
    // The global application configuration must exist before a root is built.
    ASSERT_NE(nullptr, TModAppConfig_Global());
    // A new root for each test, so Conex token slots, error fields and refusal marks never carry
    // over between tests.
    root.reset(new ROvuraVovozav());
    // Gives the root an identity built from a fixed station name; a failed build stops the test.
    ASSERT_TRUE(conextest::BuildIdentity(&root->Identify, conextest::MakeIdentity("estacao-assinatura")));
  }

  static StandinProvider& Provider() { return env->Provider(); }

  // The slots as after an approval for the user's certificate.
  void SignInAs(const std::string& user) {
    // Fills two slots: TokenSocket gets a fixed value "CODE" and the user's certificate, TokenSign
    // gets a freshly issued access token for the same user.
    std::string pem = Provider().UserCertificatePem(user);
    // The certificate is a fixture member because TokenSocket.Certificate only keeps a pointer to
    // it, so it must live as long as requests go through root->Conex.
    ASSERT_TRUE(certificate.LoadCert_FromMemory(CERT_TYPE_X509_PEM, pem.data(), pem.size(), nullptr)) << user;
    TMVConex& conex = root->Conex;
    // Cleared first so that calling SignInAs again in the same test, as the loops do, does not
    // append to the earlier token values.
    conex.TokenSocket.Clear();
    conex.TokenSocket.TokenValue.Add("CODE");
    conex.TokenSocket.Certificate = &certificate;
    conex.TokenSocket.HasToken = 1;
    // Issued anew on every call, so each SignInAs yields a different token; the log check and the
    // stored-token rows compare against this exact text.
    accessToken = Provider().IssueAccessToken(user);
    ASSERT_FALSE(accessToken.empty());
    conex.TokenSign.Clear();
    conex.TokenSign.TokenValue.Add(accessToken.c_str());
    conex.TokenSign.HasToken = 1;
  }

  // One item per message, its block padded for a key of keyBytes.
  static void AddItems(TListSignHash* list, const std::vector<std::string>& messages, size_t keyBytes) {
    // Each message gives one item with its SHA-256 digest in DataValue and a PKCS#1 block of
    // keyBytes in DataValuePadded; the padded block, not the digest, is what the request sends, as
    // the first test confirms from the logged body.
    for (const std::string& message : messages) {
      TDataEncryptDecrypt* item = list->AddNewHash();
      // An ASSERT in a void helper only returns from the helper, so a null item leaves the list
      // short instead of ending the test.
      ASSERT_NE(nullptr, item);
      std::vector<uint8_t> digest = conextest::Sha256(message);
      std::vector<uint8_t> block = conextest::Pkcs1Block(message, keyBytes);
      item->DataValue.Add(digest.data(), digest.size());
      item->DataValuePadded.Add(block.data(), block.size());
    }
  }

  // A fault text with $ID0/$ID1 (and lower-case $id0/$id1) replaced by the items' ids, and $SIG
  // by a Base64 text of the key's length.
  static std::string WithIds(std::string text, TListSignHash& list) {
    // Ids are computed from each item's index before the text is built; the control case passing
    // shows the request sends these same ids.
    for (uint32_t i = 0; i < list.Count(); ++i) list.Get(i)->ComputeHashID(i);
    auto replace = [&text](const std::string& from, const std::string& to) {
      // The search resumes after the inserted text, so a replacement is never scanned again; for
      // "$ID0,$ID0" with id "ab", the first hit is at 0, the text becomes "ab,$ID0", and the
      // search from 2 finds the second at 3.
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    for (uint32_t i = 0; i < list.Count(); ++i) {
      std::string id = Text(list.Get(i)->HashID);
      replace("$ID" + std::to_string(i), id);
      // Lower-cased copy for $idN; IdsInOtherCase must then fail, so ids that differ only in case
      // do not match the items.
      for (char& ch : id) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      replace("$id" + std::to_string(i), id);
    }
    // 256 bytes is the 2048-bit key length every fault case signs with; each byte 0x5A is the
    // letter 'Z', so an accepted signature reads back as 256 'Z' characters, as the control case
    // checks.
    replace("$SIG", conextest::Base64Encode(std::vector<uint8_t>(256, 0x5A)));
    return text;
  }

  // Checks both the flag and the result buffer, because the fault cases pre-set both to see that a
  // failed request clears stale output.
  static void ExpectNothingSigned(TListSignHash& list) {
    for (uint64_t i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(0, list.Get(i)->IsSigned) << i;
      EXPECT_EQ(0u, list.Get(i)->DataResult.Count()) << i;
    }
  }

  static ProviderTestEnv* env;
  std::unique_ptr<ROvuraVovozav> root;
  TZeltaCertificate certificate;
  std::string accessToken;
};

ProviderTestEnv* TMVConexSignTest::env = nullptr;

// Runs once per user with the key length in bytes (256 for 2048 bits, 512 for 4096), and pads each
// block to exactly that length.
TEST_F(TMVConexSignTest, SignaturesVerifyWithTheUsersPublicKey) {
  const std::vector<std::string> messages = {"primeiro documento", "segundo documento", "terceiro documento"};
  for (const auto& user :
       {std::make_pair(std::string("rsa2048"), size_t{256}), std::make_pair(std::string("rsa4096"), size_t{512})}) {
    SCOPED_TRACE(user.first);
    // Clearing the log makes this iteration's request the only "signature" entry, which the count
    // of 1 below relies on.
    ASSERT_TRUE(Provider().ClearRequestLog());
    SignInAs(user.first);
    TListSignHash list;
    AddItems(&list, messages, user.second);
    // The capture spans the request, so the check below covers everything logged during it: the
    // access token must not appear.
    LogCapture log;
    ASSERT_TRUE(root->Conex.Request_EncryptDecrypt(&list, false, "Assinar documento"))
        << Text(root->Conex.Request_MsgErro);
    EXPECT_FALSE(log.Has(accessToken.c_str()));

    const std::string publicKey = Provider().UserPublicKeyPem(user.first);
    for (uint64_t i = 0; i < list.Count(); ++i) {
      SCOPED_TRACE(i);
      TDataEncryptDecrypt* item = list.Get(i);
      EXPECT_EQ(1, item->IsSigned);
      ASSERT_EQ(user.second, item->DataResult.Count());
      // The same message must verify and the next one must not (the index wraps, so item 2 is
      // checked against message 0), which catches a signature placed on the wrong item.
      EXPECT_TRUE(conextest::VerifySha256(publicKey, messages[i], item->DataResult.FileData, item->DataResult.Count()));
      EXPECT_FALSE(conextest::VerifySha256(publicKey, messages[(i + 1) % messages.size()], item->DataResult.FileData,
                                           item->DataResult.Count()));
    }

    // The request log holds what the provider received; each entry has a token part and a body
    // part.
    TZeltaJSON requests, body, hashes, token;
    ASSERT_TRUE(conextest::LoadRequestLog(Provider(), "signature", &requests));
    ASSERT_EQ(1u, requests.GetQtdArray());
    ASSERT_TRUE(conextest::Nested(requests, "token", 0, &token));
    // The signature call authenticates with the access token from TokenSign, not the "CODE" value
    // in TokenSocket.
    EXPECT_EQ("access", Field(token, "kind"));
    ASSERT_TRUE(conextest::Nested(requests, "body", 0, &body));
    // The certificate is named in the body by the user's serial.
    EXPECT_EQ(Provider().UserSerial(user.first), Field(body, "certificate_alias"));
    ASSERT_TRUE(conextest::Nested(body, "hashes", 0, &hashes));
    ASSERT_EQ(messages.size(), hashes.GetQtdArray());
    // Hashes arrive in list order: id is the item's 32-byte HashID, alias the description passed
    // to the request, and hash the Base64 of the padded block.
    for (uint64_t i = 0; i < hashes.GetQtdArray(); ++i) {
      TDataEncryptDecrypt* item = list.Get(i);
      EXPECT_EQ(Text(item->HashID), Field(hashes, "id", i));
      EXPECT_EQ(32u, item->HashID.Count());
      EXPECT_EQ("Assinar documento", Field(hashes, "alias", i));
      std::vector<uint8_t> block(item->DataValuePadded.FileData,
                                 item->DataValuePadded.FileData + item->DataValuePadded.Count());
      EXPECT_EQ(conextest::Base64Encode(block), Field(hashes, "hash", i));
    }
  }
}

TEST_F(TMVConexSignTest, OneItemRequestLeavesTheItemToItsOwner) {
  SignInAs("rsa2048");
  std::unique_ptr<TDataEncryptDecrypt> item(new TDataEncryptDecrypt());
  std::vector<uint8_t> block = conextest::Pkcs1Block("um item", 256);
  std::vector<uint8_t> digest = conextest::Sha256("um item");
  item->DataValue.Add(digest.data(), digest.size());
  item->DataValuePadded.Add(block.data(), block.size());
  // The single-item overload, here with a null description, signs without the item being in any
  // list.
  ASSERT_TRUE(root->Conex.Request_EncryptDecrypt(item.get(), true, nullptr));
  EXPECT_EQ(1, item->IsSigned);
  EXPECT_TRUE(conextest::VerifySha256(Provider().UserPublicKeyPem("rsa2048"), "um item", item->DataResult.FileData,
                                      item->DataResult.Count()));
  // Still the caller's: a second request on the same item works (and re-signs it).
  ASSERT_TRUE(root->Conex.Request_EncryptDecrypt(item.get(), true, "de novo"));
  // Still 256 bytes after the second request, so the earlier result was replaced rather than
  // appended to (which would give 512).
  EXPECT_EQ(256u, item->DataResult.Count());
}

TEST_F(TMVConexSignTest, FaultsFailAndLeaveNothingSigned) {
  struct Case {
    const char* name;
    const char* fault;
    const char* msgErro;  // null: the generic text
  } cases[] = {
      {"ShortSignature", "{\"signature\":\"short\"}", nullptr},
      {"LongSignature", "{\"signature\":\"long\"}", nullptr},
      {"MissingId", "{\"signature\":\"missing_id\"}", nullptr},
      {"UnknownId", "{\"signature\":\"unknown_id\"}", nullptr},
      {"DuplicateId", "{\"signature\":\"duplicate_id\"}", nullptr},
      {"ItemLeftOut", "{\"signature\":\"omit\"}", nullptr},
      {"BadBase64", "{\"signature\":\"bad_base64\"}", nullptr},
      {"EmptySignature",
       "{\"envelope\":{\"status\":200,\"content\":{\"signatures\":[{\"id\":\"$ID0\",\"raw_signature\":\"\"},"
       "{\"id\":\"$ID1\",\"raw_signature\":\"$SIG\"}]}}}",
       nullptr},
      {"NullSignature",
       "{\"envelope\":{\"status\":200,\"content\":{\"signatures\":[{\"id\":\"$ID0\",\"raw_signature\":null},"
       "{\"id\":\"$ID1\",\"raw_signature\":\"$SIG\"}]}}}",
       nullptr},
      {"IdsInOtherCase",
       "{\"envelope\":{\"status\":200,\"content\":{\"signatures\":[{\"id\":\"$id0\",\"raw_signature\":\"$SIG\"},"
       "{\"id\":\"$id1\",\"raw_signature\":\"$SIG\"}]}}}",
       nullptr},
      {"NoSignatures", "{\"envelope\":{\"status\":200,\"content\":{\"signatures\":[]}}}", nullptr},
      {"ContentWithoutSignatures", "{\"envelope\":{\"status\":200,\"content\":{\"other\":1}}}", nullptr},
      {"ContentNotAnObject", "{\"envelope\":{\"status\":200,\"content\":\"texto\"}}", nullptr},
      {"NoContent", "{\"envelope\":{\"status\":200,\"content\":null}}", nullptr},
      {"HsmFailure",
       "{\"envelope\":{\"status\":500,\"message\":\"5008 - Ocorreu um erro ao executar o encrypt no HSM.\"}}",
       kBrowserMsg},
      {"DelayBeyondTimeOut", "{\"delay\":5.5}", nullptr},
      {"Close", "{\"close\":true}", nullptr},
      {"HttpStatus", "{\"http_status\":502}", nullptr},
      {"Malformed", "{\"malformed\":true}", nullptr},
      {"Truncated", "{\"truncated\":true}", nullptr},
  };
  // One sign-in serves every case; none of them answers 401, which the refusal test shows is what
  // drops the access token.
  SignInAs("rsa2048");
  {
    // Control: the same answer form with every id once and signatures of the key's length passes.
    TListSignHash list;
    AddItems(&list, {"doc A", "doc B"}, 256);
    // The ids are listed in reverse order, so matching is by id and not by position.
    ASSERT_TRUE(Provider().PushFault(
        "signature", WithIds("{\"envelope\":{\"status\":200,\"content\":{\"signatures\":[{\"id\":\"$ID1\","
                             "\"raw_signature\":\"$SIG\"},{\"id\":\"$ID0\",\"raw_signature\":\"$SIG\"}]}}}",
                             list)));
    ASSERT_TRUE(root->Conex.Request_EncryptDecrypt(&list, true, "Controle"));
    for (uint64_t i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(1, list.Get(i)->IsSigned);
      // Each signature is the decoded $SIG text: 256 bytes of 'Z'.
      EXPECT_EQ(std::string(256, 'Z'), Text(list.Get(i)->DataResult));
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TListSignHash list;
    AddItems(&list, {"doc A", "doc B"}, 256);
    // Stale results of an earlier request must not survive either.
    for (uint64_t i = 0; i < list.Count(); ++i) {
      list.Get(i)->DataResult.Add("antiga");
      list.Get(i)->IsSigned = 1;
    }
    ASSERT_TRUE(Provider().PushFault("signature", WithIds(c.fault, list)));
    // The whole request fails even where only one of the two items is wrong, as in EmptySignature
    // and NullSignature.
    EXPECT_FALSE(root->Conex.Request_EncryptDecrypt(&list, true, "Falhas"));
    ExpectNothingSigned(list);
    // Only the HSM failure row gets its own text; every other fault gives the generic message.
    EXPECT_EQ(c.msgErro ? c.msgErro : kDefaultMsg, Text(root->Conex.Request_MsgErro));
  }
}

TEST_F(TMVConexSignTest, ProviderRefusals) {
  struct Case {
    const char* name;
    // Each case changes one thing after sign-in; captureless lambdas convert to this plain
    // function pointer.
    void (*prepare)(StandinProvider& provider, TMVConex* conex, TListSignHash* list);
    uint64_t code;
    const char* msgErro;
  } cases[] = {
      // A block that is not the key's length: the HSM refuses it.
      {"BlockNotOfKeyLength",
       [](StandinProvider&, TMVConex*, TListSignHash* list) { list->Get(0)->DataValuePadded.DeleteEndBytes(1); }, 500,
       kBrowserMsg},
      {"ExpiredAccessToken",
       [](StandinProvider& provider, TMVConex*, TListSignHash*) { ASSERT_TRUE(provider.ExpireTokens()); }, 401,
       "Token de acesso inv\xE1lido ou expirado."},
      {"TokenOfAnotherCertificate",
       [](StandinProvider& provider, TMVConex* conex, TListSignHash*) {
         // Replaces the access token with one issued for the 4096-bit user while the certificate
         // stays the 2048-bit one, which the provider answers with 403.
         conex->TokenSign.TokenValue.Clear();
         conex->TokenSign.TokenValue.Add(provider.IssueAccessToken("rsa4096").c_str());
       },
       403, "Token de acesso n\xE3o pertence a este certificado."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing in again for each case gives a fresh token, since an earlier case may have expired
    // the previous ones.
    SignInAs("rsa2048");
    TListSignHash list;
    AddItems(&list, {"doc"}, 256);
    // An ASSERT inside a prepare lambda returns only from the lambda, so the request below still
    // runs.
    c.prepare(Provider(), &root->Conex, &list);
    EXPECT_FALSE(root->Conex.Request_EncryptDecrypt(&list, true, "Recusas"));
    ExpectNothingSigned(list);
    // Request_CodErro carries the provider's status: 500 for the short block, 401 for the expired
    // token, 403 for the foreign token.
    EXPECT_EQ(c.code, root->Conex.Request_CodErro);
    EXPECT_EQ(c.msgErro, Text(root->Conex.Request_MsgErro));
  }
}

// A refusal of the access token (401) removes the certificate's stored token, when it is still the
// one refused; other failures leave the store alone.
struct RefusalCase {
  const char* name;
  const char* fault;
  bool storeHoldsTheToken;  // else another token is stored
  bool refused;             // IsTokenSignRefused afterwards
  // Whether LoadSessionToken still finds a stored token for the certificate afterwards.
  bool storeKept;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Only the 401 rows mark the refusal; of those, only the one whose store holds the refused token
// clears it, while a newer stored token stays. 403, 500 and the HSM failure leave both the mark
// and the store untouched.
const RefusalCase kRefusalCases[] = {
    {"UnauthorizedInTheEnvelope", "{\"envelope\":{\"status\":401,\"message\":\"Token expirado\"}}", true, true,
     false},
    {"UnauthorizedAsHttpStatus", "{\"http_status\":401}", true, true, false},
    {"NewerTokenStoredMeanwhileStays", "{\"envelope\":{\"status\":401,\"message\":\"Token expirado\"}}", false,
     true, true},
    {"ForbiddenKeepsTheStore", "{\"envelope\":{\"status\":403,\"message\":\"Outro certificado\"}}", true, false,
     true},
    {"ServerFailureKeepsTheStore", "{\"http_status\":500}", true, false, true},
    {"HsmFailureKeepsTheStore",
     "{\"envelope\":{\"status\":500,\"message\":\"5008 - Ocorreu um erro ao executar o encrypt no HSM.\"}}",
     true, false, true},
};

// Deriving from the sign fixture shares its suite environment, SetUp and SignInAs with this
// parameterized suite.
class TMVConexRefusalTest : public TMVConexSignTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TMVConexRefusalTest, StoredTokenGoesOnlyWithA401) {
  const RefusalCase& c = GetParam();
  SignInAs("rsa2048");
  {
    // The store as the approval left it.
    TMVConex writer;
    writer.TokenSocket.Certificate = &certificate;
    writer.TokenSign.TokenValue.Add(c.storeHoldsTheToken ? accessToken.c_str() : "TOKEN-OF-A-NEWER-APPROVAL");
    writer.TokenSign.HasToken = 1;
    writer.TokenSign.ExpiresInSeconds = 3600;
    ASSERT_TRUE(writer.SaveSessionToken());
  }
  TListSignHash list;
  AddItems(&list, {"doc"}, 256);
  ASSERT_TRUE(Provider().PushFault("signature", c.fault));
  EXPECT_FALSE(root->Conex.Request_EncryptDecrypt(&list, true, "Recusa"));
  ExpectNothingSigned(list);
  // The refusal mark is set exactly on the 401 rows.
  EXPECT_EQ(c.refused ? 1 : 0, root->Conex.IsTokenSignRefused);
  // HasToken is cleared exactly when the token was refused, and kept otherwise.
  EXPECT_EQ(!c.refused, root->Conex.TokenSign.HasToken != 0);
  // A fresh TMVConex reads the store for the same certificate, independent of root's in-memory
  // state.
  TMVConex reader;
  EXPECT_EQ(c.storeKept, reader.LoadSessionToken(&certificate));
  // The next request starts without the mark.
  SignInAs("rsa2048");
  TListSignHash next;
  AddItems(&next, {"doc"}, 256);
  EXPECT_TRUE(root->Conex.Request_EncryptDecrypt(&next, true, "Depois"));
  EXPECT_EQ(0, root->Conex.IsTokenSignRefused);
}

// Test names come from each row's name field.
INSTANTIATE_TEST_SUITE_P(Answers, TMVConexRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// The signature answer's limit grows with the number of hashes sent.
TEST_F(TMVConexSignTest, AnswerPastItsLimitIsRefused) {
  // One hash is accepted at 4096 bytes of excess and refused at 6144, while three hashes are
  // accepted at 6144, which shows the limit rises with the hash count; FarPast goes to 16 MiB.
  struct Case {
    const char* name;
    size_t hashes;
    const char* fault;
    bool accepted;
  } cases[] = {
      {"OneHashWithinItsLimit", 1, "{\"oversize\":4096}", true},
      {"OneHashPastItsLimit", 1, "{\"oversize\":6144}", false},
      {"ThreeHashesWithinTheirLimit", 3, "{\"oversize\":6144}", true},
      {"FarPast", 1, "{\"oversize\":16777216}", false},
  };
  SignInAs("rsa2048");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TListSignHash list;
    std::vector<std::string> messages;
    for (size_t i = 0; i < c.hashes; ++i) messages.push_back("doc " + std::to_string(i));
    AddItems(&list, messages, 256);
    // Each row pushes its own oversize fault, consumed by that row's single request.
    ASSERT_TRUE(Provider().PushFault("signature", c.fault));
    LogCapture log;
    EXPECT_EQ(c.accepted, root->Conex.Request_EncryptDecrypt(&list, true, "Limite"));
    // The log line is present exactly on refusal, telling an oversize answer apart from other
    // failures.
    EXPECT_EQ(!c.accepted, log.Has("Resposta acima do limite"));
    if (!c.accepted) ExpectNothingSigned(list);
    // An oversize answer is never taken as a refusal of the access token.
    EXPECT_EQ(0, root->Conex.IsTokenSignRefused);
  }
}

// Each case removes one precondition of the request; the request must fail with nothing signed.
TEST_F(TMVConexSignTest, RequestsThatCannotBeMadeSendNothing) {
  struct Case {
    const char* name;
    void (*prepare)(TMVConex* conex, TListSignHash* list);
  } cases[] = {
      {"NoDeviceCodeSlot", [](TMVConex* conex, TListSignHash*) { conex->TokenSocket.HasToken = 0; }},
      {"NoAccessToken", [](TMVConex* conex, TListSignHash*) { conex->TokenSign.Clear(); }},
      {"NoCertificate", [](TMVConex* conex, TListSignHash*) { conex->TokenSocket.Certificate = nullptr; }},
      {"EmptyList", [](TMVConex*, TListSignHash* list) { list->Clear(); }},
      {"ItemWithoutBlock", [](TMVConex*, TListSignHash* list) { list->Get(1)->DataValuePadded.Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignInAs("rsa2048");
    TListSignHash list;
    AddItems(&list, {"doc A", "doc B"}, 256);
    c.prepare(&root->Conex, &list);
    EXPECT_FALSE(root->Conex.Request_EncryptDecrypt(&list, true, "Nada"));
    ExpectNothingSigned(list);
  }
  // Checked once after all cases: not one signature request reached the provider, because every
  // case fails before sending.
  EXPECT_EQ(0u, conextest::RequestCount(Provider(), "signature"));
}

}  // namespace
