// The CTR_DRBG random generator (seeding rules, chunking, reseeding, zero-byte replacement, the
// update hook) checked against OpenSSL's CTR-DRBG with derivation function; and Base64.
//
//   generator   OpenSSL reference, fixed answer, reseed, 1024-byte steps (both code paths);
//               seeding limits, arguments, entropy buffer, update hook, zero replacement
//   Base64      RFC 4648 vectors, length queries, OpenSSL (strict decoding: test_CryptoDecisions.cpp)
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CZeltaBase64.h"
#include "CZeltaRNG.h"
#include "CryptoTestSupport.h"

using cryptotest::CryptoPathTest;
using cryptotest::Hex;
using cryptotest::PathName;
using cryptotest::RandomBytes;

namespace {

// OpenSSL's CTR-DRBG (AES-128, derivation function) fed by its test entropy source. Our generator
// takes one entropy buffer; OpenSSL takes entropy and nonce, which its derivation function reads
// in that order, so the buffer is split into the two. An empty personalisation string stops
// OpenSSL from using its default one.
class OpenSslDrbg {
 public:
  // Splits the buffer as the derivation function expects: the last 8 bytes become the nonce and
  // the rest the entropy. For a 64-byte buffer, bytes 0..55 are entropy and 56..63 the nonce,
  // which is how the fixed answer's 00..37 and a0..a7 arise. The buffer needs at least 8 bytes;
  // the tests pass 64 to 384.
  explicit OpenSslDrbg(const std::vector<uint8_t>& buffer) {
    rand_ = EVP_RAND_fetch(nullptr, "TEST-RAND", nullptr);
    ctr_ = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
    parent_ = EVP_RAND_CTX_new(rand_, nullptr);
    EXPECT_TRUE(SetSource(buffer.data(), buffer.size() - 8, buffer.data() + buffer.size() - 8, 8));
    unsigned int strength = 256;
    // The parent source is instantiated at strength 256 so that it can serve the child's requests
    // at strength 128.
    EXPECT_EQ(EVP_RAND_instantiate(parent_, strength, 0, nullptr, 0, nullptr), 1);
    drbg_ = EVP_RAND_CTX_new(ctr_, parent_);
    int df = 1;
    // A reseed request interval of 0 turns off OpenSSL's count-based automatic reseeding, so the
    // reference reseeds only when Reseed is called and the tests decide when both sides reseed.
    unsigned int requests = 0;
    OSSL_PARAM p[4] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, const_cast<char*>("AES-128-CTR"), 0),
                       OSSL_PARAM_construct_int(OSSL_DRBG_PARAM_USE_DF, &df),
                       OSSL_PARAM_construct_uint(OSSL_DRBG_PARAM_RESEED_REQUESTS, &requests),
                       OSSL_PARAM_construct_end()};
    EXPECT_EQ(EVP_RAND_CTX_set_params(drbg_, p), 1);
    EXPECT_EQ(EVP_RAND_instantiate(drbg_, 128, 0, reinterpret_cast<const unsigned char*>(""), 0, nullptr), 1);
  }
  // The child context is freed before the parent it draws entropy from, and the contexts are freed
  // before the fetched algorithms they were made from.
  ~OpenSslDrbg() {
    EVP_RAND_CTX_free(drbg_);
    EVP_RAND_CTX_free(parent_);
    EVP_RAND_free(ctr_);
    EVP_RAND_free(rand_);
  }
  std::vector<uint8_t> Generate(size_t n) {
    std::vector<uint8_t> out(n);
    // Strength 128, no prediction resistance and no additional input, so each call is a single
    // plain generate step.
    EXPECT_EQ(EVP_RAND_generate(drbg_, out.data(), n, 128, 0, nullptr, 0), 1);
    return out;
  }
  // A reseed reads the whole buffer as entropy.
  void Reseed(const std::vector<uint8_t>& buffer) {
    // With no nonce, the third parameter slot stays an end marker and the entropy source hands
    // over only the whole buffer as entropy.
    EXPECT_TRUE(SetSource(buffer.data(), buffer.size(), nullptr, 0));
    EXPECT_EQ(EVP_RAND_reseed(drbg_, 0, nullptr, 0, nullptr, 0), 1);
  }

 private:
  bool SetSource(const uint8_t* entropy, size_t len, const uint8_t* nonce, size_t nonceLen) {
    unsigned int strength = 256;
    // Four slots leave room for the optional nonce at index 2 while index 3 always remains the
    // terminating end marker.
    OSSL_PARAM p[4] = {OSSL_PARAM_construct_uint(OSSL_RAND_PARAM_STRENGTH, &strength),
                       OSSL_PARAM_construct_octet_string(OSSL_RAND_PARAM_TEST_ENTROPY, const_cast<uint8_t*>(entropy), len),
                       OSSL_PARAM_construct_end(), OSSL_PARAM_construct_end()};
    if (nonce != nullptr)
      p[2] = OSSL_PARAM_construct_octet_string(OSSL_RAND_PARAM_TEST_NONCE, const_cast<uint8_t*>(nonce), nonceLen);
    return EVP_RAND_CTX_set_params(parent_, p) == 1;
  }

  // Fetched algorithm handles, kept so the destructor can release them.
  EVP_RAND* rand_ = nullptr;
  EVP_RAND* ctr_ = nullptr;
  // parent_ is the test entropy source; drbg_ is the CTR-DRBG instance seeded from it.
  EVP_RAND_CTX* parent_ = nullptr;
  EVP_RAND_CTX* drbg_ = nullptr;
};

// One call to CZeltaRNG_Random per draw, so a request longer than 1024 bytes still goes through
// the generator's own chunking. A failing call is recorded as a test failure, but the zero-filled
// vector is still returned.
std::vector<uint8_t> Draw(CZeltaRNG* rng, size_t n, uint8_t replaceZeros = 0) {
  std::vector<uint8_t> out(n);
  EXPECT_EQ(CZeltaRNG_Random(rng, out.data(), static_cast<uint32_t>(n), replaceZeros), 1);
  return out;
}

struct HookLog {
  std::vector<int> flags;
  int failAtCall = -1;  // index of the call that answers false
};

// Records the flag of every call in order and answers false only for the call whose zero-based
// index equals failAtCall. The default of -1 never matches, so such a log always answers true.
bool Hook(CZeltaRNG*, void* argument, int flag) {
  auto* log = static_cast<HookLog*>(argument);
  log->flags.push_back(flag);
  return static_cast<int>(log->flags.size()) - 1 != log->failAtCall;
}

}  // namespace

// ---- generator ----

class RandomPaths : public CryptoPathTest {};

TEST_P(RandomPaths, OutputMatchesOpenSslCtrDrbg) {
  std::mt19937 gen(31);
  // 64 and 384 are the smallest and largest entropy lengths that seeding accepts.
  for (size_t len : {64u, 100u, 200u, 384u}) {
    SCOPED_TRACE("entropy " + std::to_string(len));
    const auto entropy = RandomBytes(gen, len);
    CZeltaRNG rng;
    ASSERT_EQ(CZeltaRNG_Init(&rng, entropy.data(), static_cast<uint32_t>(len), nullptr, nullptr), 1);
    OpenSslDrbg reference(entropy);
    // Each request up to 1024 bytes is one generate step on both sides.
    for (size_t n : {1u, 16u, 17u, 64u, 1000u, 1024u}) EXPECT_EQ(Hex(Draw(&rng, n)), Hex(reference.Generate(n))) << n;
    // After seeding the counter is 1, and each of the six requests, all at most 1024 bytes, adds
    // one: 1 + 6 = 7.
    EXPECT_EQ(rng.ReseedCounter, 7u);
  }
}

// A fixed answer (first generate step after seeding) as produced by OpenSSL's CTR-DRBG from
// entropy 00..37 and nonce a0..a7.
TEST_P(RandomPaths, KnownAnswer) {
  std::vector<uint8_t> entropy(64);
  for (int i = 0; i < 56; ++i) entropy[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 8; ++i) entropy[56 + i] = static_cast<uint8_t>(0xA0 + i);
  CZeltaRNG rng;
  ASSERT_EQ(CZeltaRNG_Init(&rng, entropy.data(), 64, nullptr, nullptr), 1);
  EXPECT_EQ(Hex(Draw(&rng, 64)),
            "db11138faca6f1892ca6cb38cb668aaaff722122071c1e41eabb0456109590702b8b4b3ddf1525ca76d6a7c730a35ddb"
            "b83206a57a0580eae56b9b9fd015663b");
}

// Setting the request counter stands in for two million earlier requests.
TEST_P(RandomPaths, ReseedsFromTheBufferAfterTwoMillionRequests) {
  std::mt19937 gen(32);
  const auto entropy = RandomBytes(gen, 96);
  CZeltaRNG due, notDue;
  ASSERT_EQ(CZeltaRNG_Init(&due, entropy.data(), 96, nullptr, nullptr), 1);
  ASSERT_EQ(CZeltaRNG_Init(&notDue, entropy.data(), 96, nullptr, nullptr), 1);
  OpenSslDrbg reference(entropy);
  const auto first = Draw(&due, 32);
  ASSERT_EQ(Hex(first), Hex(reference.Generate(32)));
  ASSERT_EQ(Hex(Draw(&notDue, 32)), Hex(first));

  // Because due exceeds the limit, it reseeds before generating. The reseed sets its counter to 1
  // and the generate step then makes it 2.
  due.ReseedCounter = 2000001;     // more than 2,000,000 requests: reseed before the next one
  notDue.ReseedCounter = 2000000;  // exactly 2,000,000: not yet
  reference.Reseed(entropy);
  const auto afterReseed = Draw(&due, 48);
  EXPECT_EQ(Hex(afterReseed), Hex(reference.Generate(48)));
  EXPECT_EQ(due.ReseedCounter, 2u);
  // notDue generates without reseeding, so its output differs from the reseeded one and its
  // counter steps past the limit.
  EXPECT_NE(Hex(Draw(&notDue, 48)), Hex(afterReseed));
  EXPECT_EQ(notDue.ReseedCounter, 2000001u);
  Draw(&notDue, 16);  // now it reseeds
  EXPECT_EQ(notDue.ReseedCounter, 2u);
}

// 2500 bytes are split as 1024 + 1024 + 452, and one call gives the same bytes as three separate
// calls. Each step counts once, so the counter is 1 + 3 = 4 on both sides.
TEST_P(RandomPaths, LongRequestsAreMadeOf1024ByteSteps) {
  std::vector<uint8_t> entropy(64);
  for (size_t i = 0; i < entropy.size(); ++i) entropy[i] = static_cast<uint8_t>(i * 7 + 1);
  CZeltaRNG a, b;
  ASSERT_EQ(CZeltaRNG_Init(&a, entropy.data(), 64, nullptr, nullptr), 1);
  ASSERT_EQ(CZeltaRNG_Init(&b, entropy.data(), 64, nullptr, nullptr), 1);
  const auto whole = Draw(&a, 2500);
  std::vector<uint8_t> pieces;
  for (size_t n : {1024u, 1024u, 452u}) {
    const auto part = Draw(&b, n);
    pieces.insert(pieces.end(), part.begin(), part.end());
  }
  EXPECT_EQ(Hex(whole), Hex(pieces));
  EXPECT_EQ(a.ReseedCounter, b.ReseedCounter);
  EXPECT_EQ(a.ReseedCounter, 4u);
}

// The boolean parameter runs every generator test once for each of the two code paths, and
// PathName names the instances.
INSTANTIATE_TEST_SUITE_P(CryptoRandom, RandomPaths, ::testing::Bool(), PathName);

TEST(CryptoRandom, SeedingNeedsSixtyFourToThreeHundredEightyFourBytes) {
  std::vector<uint8_t> entropy(400, 0x5A);
  struct Row {
    uint32_t length;
    int result;
  };
  // Only lengths from 64 to 384 inclusive are accepted; 70000 checks that a large length is
  // refused as well.
  const Row rows[] = {{0, 0}, {1, 0}, {63, 0}, {64, 1}, {65, 1}, {384, 1}, {385, 0}, {70000, 0}};
  for (const Row& r : rows) {
    CZeltaRNG rng;
    // The state is zeroed and Ready is set by hand, so the next check shows whether a refused Init
    // clears Ready.
    memset(&rng, 0, sizeof(rng));
    rng.Ready = 1;
    EXPECT_EQ(CZeltaRNG_Init(&rng, entropy.data(), r.length, nullptr, nullptr), r.result) << r.length;
    EXPECT_EQ(rng.Ready, r.result) << r.length;
    uint8_t out[16];
    // A refused Init leaves the generator unusable, so Random fails exactly when seeding failed.
    EXPECT_EQ(CZeltaRNG_Random(&rng, out, sizeof(out), 0), r.result) << r.length;
  }
  CZeltaRNG rng;
  rng.Ready = 1;
  // A null entropy pointer is refused and also clears Ready, while a null generator is refused
  // outright.
  EXPECT_EQ(CZeltaRNG_Init(&rng, nullptr, 64, nullptr, nullptr), 0);
  EXPECT_EQ(rng.Ready, 0);
  EXPECT_EQ(CZeltaRNG_Init(nullptr, entropy.data(), 64, nullptr, nullptr), 0);
}

TEST(CryptoRandom, RandomRefusesMissingArguments) {
  std::vector<uint8_t> entropy(64, 1);
  CZeltaRNG rng;
  ASSERT_EQ(CZeltaRNG_Init(&rng, entropy.data(), 64, nullptr, nullptr), 1);
  uint8_t out[4];
  EXPECT_EQ(CZeltaRNG_Random(&rng, nullptr, 4, 0), 0);
  EXPECT_EQ(CZeltaRNG_Random(&rng, out, 0, 0), 0);
  EXPECT_EQ(CZeltaRNG_Random(nullptr, out, 4, 0), 0);
  // Refused calls leave the counter at its post-seeding value of 1, so they make no generate step.
  EXPECT_EQ(rng.ReseedCounter, 1u);
}

TEST(CryptoRandom, EqualEntropyGivesEqualOutput) {
  std::vector<uint8_t> e1(128, 3), e2(128, 3);
  CZeltaRNG a, b;
  ASSERT_EQ(CZeltaRNG_Init(&a, e1.data(), 128, nullptr, nullptr), 1);
  ASSERT_EQ(CZeltaRNG_Init(&b, e2.data(), 128, nullptr, nullptr), 1);
  EXPECT_EQ(Hex(Draw(&a, 300)), Hex(Draw(&b, 300)));
  e2[127] ^= 1;
  CZeltaRNG c;
  // Flipping a bit in the last byte changes the output, so the final bytes that the reference
  // takes as nonce also feed seeding.
  ASSERT_EQ(CZeltaRNG_Init(&c, e2.data(), 128, nullptr, nullptr), 1);
  EXPECT_NE(Hex(Draw(&a, 300)), Hex(Draw(&c, 300)));
}

TEST(CryptoRandom, ReseedReadsTheCurrentBufferAndAFailedReseedStops) {
  std::vector<uint8_t> e1(64, 9), e2(64, 9);
  CZeltaRNG a, b;
  ASSERT_EQ(CZeltaRNG_Init(&a, e1.data(), 64, nullptr, nullptr), 1);
  ASSERT_EQ(CZeltaRNG_Init(&b, e2.data(), 64, nullptr, nullptr), 1);
  // Before any reseed, both generators still produce the same output despite the changed byte, so
  // the buffer is not reread for ordinary requests.
  e2[0] = 10;  // the owner refreshes its buffer; only a reseed sees it
  EXPECT_EQ(Hex(Draw(&a, 32)), Hex(Draw(&b, 32)));
  a.ReseedCounter = b.ReseedCounter = 2000001;
  // Pushing both counters past the limit forces a reseed, which reads the changed buffer, so the
  // outputs now differ.
  EXPECT_NE(Hex(Draw(&a, 32)), Hex(Draw(&b, 32)));

  // With LenEntropy below the 64-byte minimum the reseed fails. Random then returns 0 and clears
  // Ready, and later calls keep failing.
  a.LenEntropy = 10;  // no longer enough for a reseed
  a.ReseedCounter = 2000001;
  uint8_t out[16];
  EXPECT_EQ(CZeltaRNG_Random(&a, out, sizeof(out), 0), 0);
  EXPECT_EQ(a.Ready, 0);
  EXPECT_EQ(CZeltaRNG_Random(&a, out, sizeof(out), 0), 0);
}

TEST(CryptoRandom, UpdateHookSeesEveryStepAndCanStopIt) {
  std::vector<uint8_t> entropy(64, 4);
  HookLog log;
  CZeltaRNG rng;
  ASSERT_EQ(CZeltaRNG_Init(&rng, entropy.data(), 64, Hook, &log), 1);
  EXPECT_EQ(log.flags, (std::vector<int>{1, 0}));  // initialisation, then the seeding update
  Draw(&rng, 100);
  Draw(&rng, 2500);
  // The flags are 1 for initialisation and 0 for each update: the seeding update, one for the
  // 100-byte request and three for the 2500-byte request, six in all.
  EXPECT_EQ(log.flags, (std::vector<int>{1, 0, 0, 0, 0, 0}));

  // The hook's answer matters; the output of a hooked generator is that of a plain one.
  CZeltaRNG plain;
  ASSERT_EQ(CZeltaRNG_Init(&plain, entropy.data(), 64, nullptr, nullptr), 1);
  Draw(&plain, 100);
  Draw(&plain, 2500);
  EXPECT_EQ(Hex(Draw(&rng, 64)), Hex(Draw(&plain, 64)));

  // Setting failAtCall to the current count makes the next hook call answer false, and the request
  // that triggers it then fails.
  log.failAtCall = static_cast<int>(log.flags.size());
  uint8_t out[16];
  EXPECT_EQ(CZeltaRNG_Random(&rng, out, sizeof(out), 0), 0);

  HookLog refuseStart;
  refuseStart.failAtCall = 0;
  // Refusing call 0 fails at initialisation, and refusing call 1 fails at the seeding update. Both
  // leave Ready at 0.
  EXPECT_EQ(CZeltaRNG_Init(&rng, entropy.data(), 64, Hook, &refuseStart), 0);
  EXPECT_EQ(rng.Ready, 0);
  HookLog refuseSeed;
  refuseSeed.failAtCall = 1;
  EXPECT_EQ(CZeltaRNG_Init(&rng, entropy.data(), 64, Hook, &refuseSeed), 0);
  EXPECT_EQ(rng.Ready, 0);
}

// With replacement on, non-zero bytes pass through unchanged and each zero byte becomes a
// countdown value: 250, 249, down to 1. After that the count continues from the first non-zero
// byte of the raw output.
TEST(CryptoRandom, ZeroReplacementCountsDownFrom250) {
  std::vector<uint8_t> entropy(64);
  for (size_t i = 0; i < entropy.size(); ++i) entropy[i] = static_cast<uint8_t>(i);
  CZeltaRNG raw, replaced;
  ASSERT_EQ(CZeltaRNG_Init(&raw, entropy.data(), 64, nullptr, nullptr), 1);
  ASSERT_EQ(CZeltaRNG_Init(&replaced, entropy.data(), 64, nullptr, nullptr), 1);
  // Zeros occur about once in 256 bytes, so 200000 / 256 gives roughly 780, more than the 251 the
  // indexing below needs.
  const size_t n = 200000;  // about 780 zero bytes: the count wraps at least once
  const auto before = Draw(&raw, n);
  const auto after = Draw(&replaced, n, 1);

  std::vector<size_t> zeros;
  uint8_t firstNonZero = 0;
  for (size_t i = 0; i < n; ++i) {
    if (before[i] == 0)
      zeros.push_back(i);
    else if (firstNonZero == 0)
      firstNonZero = before[i];
    EXPECT_NE(after[i], 0) << i;
    if (before[i] != 0) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  // zeros[251] is read below, so at least 252 zero bytes are required.
  ASSERT_GT(zeros.size(), 251u);
  ASSERT_NE(firstNonZero, 0);
  EXPECT_EQ(after[zeros[0]], 250);
  EXPECT_EQ(after[zeros[1]], 249);
  EXPECT_EQ(after[zeros[249]], 1);
  EXPECT_EQ(after[zeros[250]], firstNonZero);  // the count restarts from the first non-zero byte
  // When the restart value is 1, the next count would be 0, which the replacement check above
  // rules out, so this check is skipped.
  if (firstNonZero > 1) {
    EXPECT_EQ(after[zeros[251]], firstNonZero - 1);
  }
}

// ---- Base64 ----

TEST(CryptoBase64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> rows[] = {
      {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& r : rows) {
    const std::string plain = r.first, text = r.second;
    // The '#' fill with 4 spare bytes shows whether the encoder writes anything past the encoded
    // length.
    std::string out(text.size() + 4, '#');
    EXPECT_EQ(BASE64_Encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), &out[0]), text.size());
    EXPECT_EQ(out.substr(0, text.size()), text);
    EXPECT_EQ(out[text.size()], '#') << "no terminator is written";

    std::vector<uint8_t> back(plain.size() + 4, '#');
    EXPECT_EQ(BASE64_Decode(text.data(), text.size(), back.data()), plain.size());
    EXPECT_EQ(std::string(back.begin(), back.begin() + plain.size()), plain);
    EXPECT_EQ(back[plain.size()], '#') << "output stops at the computed length";
  }
  // Empty input encodes to length 0 even with no output buffer.
  EXPECT_EQ(BASE64_Encode(reinterpret_cast<const uint8_t*>(""), 0, nullptr), 0u);
}

TEST(CryptoBase64, LengthQueriesAndRefusedTexts) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  // A null output buffer turns the call into a length query: 5 bytes need 4 * ceil(5/3) = 8
  // characters.
  EXPECT_EQ(BASE64_Encode(data, 5, nullptr), 8u);
  EXPECT_EQ(BASE64_Encode(nullptr, 5, nullptr), 8u);
  char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  // With null data, the length is still returned but nothing is written into the buffer.
  EXPECT_EQ(BASE64_Encode(nullptr, 5, out), 8u);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(BASE64_Encode(data, 0, out), 0u);

  // The decoded length is 3 per 4 characters minus one per '=': 8 characters give 6, less 2
  // padding gives 4, or less 1 gives 5.
  EXPECT_EQ(BASE64_Decode("Zm9vYg==", 8, nullptr), 4u);
  EXPECT_EQ(BASE64_Decode("Zm9vYmE=", 8, nullptr), 5u);
  // A text whose length is not a multiple of 4 decodes to 0 bytes, whether its length is only
  // queried or it is decoded.
  EXPECT_EQ(BASE64_Decode("Zm9", 3, nullptr), 0u);
  uint8_t buf[8] = {0};
  EXPECT_EQ(BASE64_Decode("Zm9", 3, buf), 0u);
  EXPECT_EQ(BASE64_Decode("Zm9vY", 5, buf), 0u);
  EXPECT_EQ(BASE64_Decode("", 0, buf), 0u);
  EXPECT_EQ(BASE64_Decode(nullptr, 4, buf), 0u);
  uint8_t one[2] = {0, '#'};
  // A one-byte output is enough for "Zg==", and the sentinel after it stays untouched.
  EXPECT_EQ(BASE64_Decode("Zg==", 4, one), 1u);
  EXPECT_EQ(one[0], 'f');
  EXPECT_EQ(one[1], '#');
}

TEST(CryptoBase64, RandomDataMatchesOpenSsl) {
  std::mt19937 gen(41);
  // Steps of 7 starting at 1 give lengths whose remainders mod 3 cycle through 1, 2 and 0, so
  // every padding case is compared.
  for (size_t n = 1; n < 300; n += 7) {
    const auto data = RandomBytes(gen, n);
    std::string ours(BASE64_Encode(data.data(), n, nullptr), '\0');
    ASSERT_EQ(BASE64_Encode(data.data(), n, &ours[0]), ours.size());
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte, which the resize then
    // drops before the comparison.
    std::string theirs(ours.size() + 1, '\0');
    ASSERT_EQ(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&theirs[0]), data.data(), static_cast<int>(n)),
              static_cast<int>(ours.size()));
    theirs.resize(ours.size());
    EXPECT_EQ(ours, theirs) << n;
    std::vector<uint8_t> back(n);
    ASSERT_EQ(BASE64_Decode(ours.data(), ours.size(), back.data()), n);
    EXPECT_EQ(Hex(back), Hex(data)) << n;
  }
}
