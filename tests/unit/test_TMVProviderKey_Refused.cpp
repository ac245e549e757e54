// A stored access token that the signature service refuses (401), against the stand-in with the fake
// Tokora_AUX: the token leaves the store, the approval runs once and the signature is sent once
// more; a second refusal, a closed approval window or a silent call fail cleanly, and nothing
// refused stays stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "KeyProviderFixture.h"
#include "LogCapture.h"

using keytest::Bytes;

namespace {

struct RefusedCase {
  const char* name;
  bool silent;
  const char* signatureFault;  // the first signature answer's fault; null: the provider refuses the
                               // stored token by itself
  bool expiredAtTheProvider;   // the stored token is one the provider issued and has since expired
                               // (else one it never issued)
  const char* auxAnswer;       // the approval window's result code
  bool approvalTokenValid;     // the approval stores a token the provider takes (else an unknown one)
  uint32_t code;
  std::vector<const char*> actions;  // Tokora_AUX runs, in order
  size_t signatureRequests;
  bool storedAfterwards;  // the store holds the approval's token at the end
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

const RefusedCase kRefusedCases[] = {
    {"UnknownTokenIsReplacedByOneApproval", false, nullptr, false, "0", true, MV_NTE_OK, {"PUSH"}, 2, true},
    {"TokenExpiredAtTheProviderIsReplacedByOneApproval", false, nullptr, true, "0", true, MV_NTE_OK, {"PUSH"}, 2,
     true},
    {"UnauthorizedAsHttpStatus", false, "{\"http_status\":401}", false, "0", true, MV_NTE_OK, {"PUSH"}, 2, true},
    {"SecondRefusalFails", false, nullptr, false, "0", false, MV_NTE_SYS_ERR, {"PUSH", "ERROR"}, 2, false},
    {"ApprovalWindowClosed", false, nullptr, false, "19", true, MV_NTE_USER_CANCELLED, {"PUSH"}, 1, false},
    {"ApprovalRejected", false, nullptr, false, "16", true, MV_NTE_USER_CANCELLED, {"PUSH", "ERROR"}, 1, false},
    {"ApprovalWindowWithoutAnswer", false, nullptr, true, nullptr, true, MV_NTE_FAIL, {"PUSH", "ERROR"}, 1, false},
    {"SilentCallCannotAsk", true, nullptr, false, "0", true, MV_NTE_SILENT_CONTEXT, {}, 1, false},
    // Not a refusal of the token: no approval, the token stays.
    {"ForbiddenIsAFailedSignature", false, "{\"envelope\":{\"status\":403,\"message\":\"Outro certificado\"}}",
     false, "0", true, MV_NTE_SYS_ERR, {"ERROR"}, 1, true},
};

class KeyRefusedTokenTest : public keytest::KeyProviderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(KeyRefusedTokenTest, RefusedTokenGoesAndTheApprovalRunsOnce) {
  const RefusedCase& c = GetParam();
  Bind("rsa2048");
  const std::string storePath = keytest::TokenStorePath(&Conex(), &certificate);
  ASSERT_FALSE(storePath.empty());

  // What the approval window writes, kept aside until it "approves".
  std::string approved;
  if (c.approvalTokenValid) {
    approved = StoreAccessToken("rsa2048");
  } else {
    approved = std::string(64, 'B');
    ASSERT_TRUE(keytest::StoreToken(&Conex(), &certificate, approved, 3600));
  }
  const std::string staged = env->Home() + "/approved_store.conf";
  ASSERT_EQ(0, rename(storePath.c_str(), staged.c_str()));
  aux->OnApproveCopy(staged, storePath);
  aux->Answer(c.auxAnswer);

  // The stored token: valid here for an hour, but the provider refuses it (or the fault does).
  std::string stored;
  if (c.signatureFault) {
    stored = StoreAccessToken("rsa2048");
    ASSERT_TRUE(Provider().PushFault("signature", c.signatureFault));
  } else if (c.expiredAtTheProvider) {
    stored = Provider().IssueAccessToken("rsa2048", 0);
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(keytest::StoreToken(&Conex(), &certificate, stored, 3600));
  } else {
    stored = std::string(64, 'A');
    ASSERT_TRUE(keytest::StoreToken(&Conex(), &certificate, stored, 3600));
  }
  ASSERT_TRUE(Provider().ClearRequestLog());

  const Bytes digest = keytest::Digest(EVP_sha256(), "documento recusado");
  TZeltaMemory in, out;
  keytest::SetMemory(&in, digest);
  LogCapture log;
  uint32_t code = key.VerifyLogin(c.silent, 0);
  ASSERT_EQ(MV_NTE_OK, code) << "the stored token is taken as it is";
  code = key.EncryptDecryptHash(&in, &out, THT_SHA256, true, true);
  EXPECT_EQ(c.code, code);
  EXPECT_FALSE(log.Has(stored.c_str()));
  EXPECT_FALSE(log.Has(approved.c_str()));

  std::vector<keytest::AuxRun> runs = aux->RunsWhenRecorded(c.actions.size());
  ASSERT_EQ(c.actions.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(c.actions[i], runs[i].Action) << i;
  EXPECT_EQ(c.signatureRequests, SignatureRequests());

  // What is stored afterwards: never the refused token.
  TMVConex reader;
  bool loaded = reader.LoadSessionToken(&certificate);
  EXPECT_EQ(c.storedAfterwards, loaded);
  if (loaded) {
    EXPECT_EQ(c.signatureFault && c.code != MV_NTE_OK ? stored : approved,
              std::string(reader.TokenSign.TokenValue.Text()));
  }
  if (c.code == MV_NTE_OK) {
    EXPECT_TRUE(keytest::VerifyDigest(publicKey.get(), RSA_PKCS1_PADDING, EVP_sha256(), digest, keytest::ToBytes(out)));
  } else {
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(0u, key.LastDataEncryptDecrypt.DataResult.Count());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyRefusedTokenTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& row) { return row.param.name; });

}  // namespace
