// Masking of secrets in the HTTP transfer trace: header lines, JSON members and multipart form
// fields, also when a value is cut by a chunk boundary.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TZeltaConexHTTPLogMask.h"

namespace {

struct HeaderCase {
  const char* name;
  const char* extraName;  // the caller's extra header name, or null
  std::string input;
  std::string expected;
};

class LogMaskHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LogMaskHeaderTest, SecretHeaderValuesAreMasked) {
  const HeaderCase& c = GetParam();
  uint64_t extraLength = c.extraName ? strlen(c.extraName) : 0;
  EXPECT_EQ(TZeltaConexHTTP_MaskHeaders(c.input.data(), c.input.size(), c.extraName, extraLength), c.expected);
}

const HeaderCase kHeaderCases[] = {
    {"AuthorizationInABlock", nullptr,
     "POST /x HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer abc\r\nAccept: */*\r\n\r\n",
     "POST /x HTTP/1.1\r\nHost: h\r\nAuthorization: ***(len=10)\r\nAccept: */*\r\n\r\n"},
    {"NameIsCaseInsensitive", nullptr, "authorization:Basic xyz\n", "authorization: ***(len=9)\n"},
    {"ExtraHeaderByItsName", "Auth", "Auth: t0k3n\r\nAuthority: kept\r\n", "Auth: ***(len=5)\r\nAuthority: kept\r\n"},
    {"SecretLookingNames", nullptr, "X-Access-Token: a\r\nProxy-Authorization: b\r\n",
     "X-Access-Token: ***(len=1)\r\nProxy-Authorization: ***(len=1)\r\n"},
    {"OthersKept", "Auth", "Content-Type: application/json\r\nUser-Agent: Zelta\r\n",
     "Content-Type: application/json\r\nUser-Agent: Zelta\r\n"},
    {"LastLineWithoutNewline", nullptr, "Authorization: x", "Authorization: ***(len=1)"},
    {"IdentityInTheRequestLine", nullptr, "GET /list?dna=0A1B2C HTTP/1.1\r\nHost: h\r\n",
     "GET /list?dna=***(len=6) HTTP/1.1\r\nHost: h\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Headers, LogMaskHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& row) { return row.param.name; });

struct UrlCase {
  const char* name;
  std::string input;
  std::string expected;
};

class LogMaskUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LogMaskUrlTest, IdentityAndSecretQueryValuesAreMasked) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(TZeltaConexHTTP_MaskUrl(c.input.data(), c.input.size()), c.expected);
}

const UrlCase kUrlCases[] = {
    {"NoQuery", "https://h/a/b", "https://h/a/b"},
    {"Identity", "https://h/list?dna=0A1B", "https://h/list?dna=***(len=4)"},
    {"OthersKept", "https://h/check?operatingSystem=1&version=2.0.4", "https://h/check?operatingSystem=1&version=2.0.4"},
    {"AmongOthers", "https://h/x?a=1&DNA=ff&access_token=zz&b=2", "https://h/x?a=1&DNA=***(len=2)&access_token=***(len=2)&b=2"},
    {"EmptyValueAndFlag", "https://h/x?dna=&flag&code=9", "https://h/x?dna=***(len=0)&flag&code=***(len=1)"},
    {"FragmentKept", "https://h/x?dna=12#top", "https://h/x?dna=***(len=2)#top"},
};

INSTANTIATE_TEST_SUITE_P(Urls, LogMaskUrlTest, ::testing::ValuesIn(kUrlCases),
                         [](const ::testing::TestParamInfo<UrlCase>& row) { return row.param.name; });

struct BodyCase {
  const char* name;
  std::vector<std::string> chunks;  // fed in order with one state
  std::string expected;             // the joined output
};

class LogMaskBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(LogMaskBodyTest, SecretValuesAreMasked) {
  const BodyCase& c = GetParam();
  TZeltaConexHTTPMaskState state{};
  std::string out;
  for (const std::string& chunk : c.chunks) out += TZeltaConexHTTP_MaskBody(chunk.data(), chunk.size(), &state);
  EXPECT_EQ(out, c.expected);
}

const BodyCase kBodyCases[] = {
    {"JsonString", {"{\"access_token\":\"abc\",\"user\":\"bob\"}"},
     "{\"access_token\":\"***(len=3)\",\"user\":\"bob\"}"},
    {"JsonBlanksAroundColon", {"{\"Password\" : \"p w\" }"}, "{\"Password\" : \"***(len=3)\" }"},
    {"JsonEscapedQuoteInValue", {"{\"secret\":\"a\\\"b\",\"x\":1}"}, "{\"secret\":\"***(len=4)\",\"x\":1}"},
    {"JsonBareValue", {"{\"tokenTtl\":3600,\"n\":2}"}, "{\"tokenTtl\":***(len=4),\"n\":2}"},
    {"JsonNestedObject", {"{\"content\":{\"accessToken\":\"t\",\"expiresIn\":\"9\"}}"},
     "{\"content\":{\"accessToken\":\"***(len=1)\",\"expiresIn\":\"9\"}}"},
    {"DeviceCode", {"{\"code\":\"AB-12\",\"expiresIn\":\"120\"}"}, "{\"code\":\"***(len=5)\",\"expiresIn\":\"120\"}"},
    {"AuthorisationTokenAsContentText", {"{\"status\":200,\"content\":\"f00d\",\"message\":\"\"}"},
     "{\"status\":200,\"content\":\"***(len=4)\",\"message\":\"\"}"},
    {"ContentArrayIsOnlyAContainer", {"{\"content\":[{\"imei\":\"1\"}]}"}, "{\"content\":[{\"imei\":\"1\"}]}"},
    {"OrdinaryValuesKept", {"{\"dna\":\"0A1B\",\"skip\":0,\"codes\":\"x\"}"}, "{\"dna\":\"0A1B\",\"skip\":0,\"codes\":\"x\"}"},
    {"SecretWordAsAValueIsKept", {"{\"kind\":\"token\"}"}, "{\"kind\":\"token\"}"},
    {"ValueCutByAChunk", {"{\"access_token\":\"abc", "def\",\"user\":\"bob\"}"},
     "{\"access_token\":\"***(len=6)\",\"user\":\"bob\"}"},
    {"ValueStartsInTheNextChunk", {"{\"access_token\": ", "\"abc,def\",\"user\":\"bob\"}"},
     "{\"access_token\": \"***(len=7)\",\"user\":\"bob\"}"},
    {"FormField",
     {"--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2\r\n--B\r\n"
      "Content-Disposition: form-data; name=\"login\"\r\n\r\nbob\r\n--B--\r\n"},
     "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n***(len=7)\r\n--B\r\n"
     "Content-Disposition: form-data; name=\"login\"\r\n\r\nbob\r\n--B--\r\n"},
    {"FormFieldCutByAChunk",
     {"--B\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\nhun", "ter2\r\n--B--\r\n"},
     "--B\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n***(len=7)\r\n--B--\r\n"},
    {"BinaryWithoutQuotesKept", {std::string("\x01\x02\0\x03", 4)}, std::string("\x01\x02\0\x03", 4)},
};

INSTANTIATE_TEST_SUITE_P(Bodies, LogMaskBodyTest, ::testing::ValuesIn(kBodyCases),
                         [](const ::testing::TestParamInfo<BodyCase>& row) { return row.param.name; });

// ---- bodies cut into pieces at every position ----

struct CutCase {
  const char* name;
  std::string body;
  std::vector<std::string> secrets;  // never in the output, however the body is cut
  std::string expected;              // the output of the whole body
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

std::string MaskInPieces(const std::string& body, const std::vector<size_t>& cuts) {
  TZeltaConexHTTPMaskState state{};
  std::string out;
  size_t start = 0;
  for (size_t cut : cuts) {
    out += TZeltaConexHTTP_MaskBody(body.data() + start, cut - start, &state);
    start = cut;
  }
  return out + TZeltaConexHTTP_MaskBody(body.data() + start, body.size() - start, &state);
}

class LogMaskCutTest : public ::testing::TestWithParam<CutCase> {
 protected:
  void ExpectMasked(const std::vector<size_t>& cuts, const std::string& where) {
    const CutCase& c = GetParam();
    std::string out = MaskInPieces(c.body, cuts);
    EXPECT_EQ(c.expected, out) << where;
    for (const std::string& secret : c.secrets) EXPECT_EQ(std::string::npos, out.find(secret)) << where;
  }
};

TEST_P(LogMaskCutTest, OnePieceBoundaryAnywhereMasksAsTheWholeBody) {
  const CutCase& c = GetParam();
  ExpectMasked({}, "whole body");
  for (size_t cut = 0; cut <= c.body.size(); ++cut) ExpectMasked({cut}, "cut at " + std::to_string(cut));
}

TEST_P(LogMaskCutTest, PiecesOfEveryFewBytesMaskAsTheWholeBody) {
  const CutCase& c = GetParam();
  for (size_t size = 1; size <= 8; ++size) {
    std::vector<size_t> cuts;
    for (size_t cut = size; cut < c.body.size(); cut += size) cuts.push_back(cut);
    ExpectMasked(cuts, "pieces of " + std::to_string(size));
  }
}

TEST_P(LogMaskCutTest, TwoPieceBoundariesAnywhereMaskAsTheWholeBody) {
  const CutCase& c = GetParam();
  for (size_t first = 0; first <= c.body.size(); ++first)
    for (size_t second = first; second <= c.body.size(); ++second)
      ExpectMasked({first, second}, "cuts at " + std::to_string(first) + " and " + std::to_string(second));
}

const CutCase kCutCases[] = {
    {"ApprovalAnswer",
     "{\"status\":200,\"content\":{\"status\":3,\"accessToken\":\"A1B2C3D4E5F6\",\"expiresIn\":300},"
     "\"message\":\"Sucesso\"}",
     {"A1B2C3D4E5F6", "1B2C3D4", "E5F6"},
     "{\"status\":200,\"content\":{\"status\":3,\"accessToken\":\"***(len=12)\",\"expiresIn\":300},"
     "\"message\":\"Sucesso\"}"},
    {"AuthorisationAnswer", "{\"status\":200,\"content\":\"F00DCAFE9876\",\"message\":\"Sucesso\"}",
     {"F00DCAFE9876", "CAFE98"}, "{\"status\":200,\"content\":\"***(len=12)\",\"message\":\"Sucesso\"}"},
    {"DeviceCodeWithBlanksAndABareSecret",
     "{ \"code\" : \"AB-12-CD\", \"pollingInterval\":1,\"refresh_token\" :  987654321 }",
     {"AB-12-CD", "987654321", "12-C", "87654"},
     "{ \"code\" : \"***(len=8)\", \"pollingInterval\":1,\"refresh_token\" :  ***(len=10)}"},
    {"EscapedQuoteInASecret", "{\"password\":\"p\\\"w\\\\d\",\"user\":\"bob\"}", {"p\\\"w"},
     "{\"password\":\"***(len=7)\",\"user\":\"bob\"}"},
    {"FormFields",
     "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2-\r\n-x\r\n--B\r\n"
     "Content-Disposition: form-data; name=\"login\"\r\n\r\nbob\r\n--B--\r\n",
     {"hunter2", "nter2-", "-x"},
     "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n***(len=12)\r\n--B\r\n"
     "Content-Disposition: form-data; name=\"login\"\r\n\r\nbob\r\n--B--\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, LogMaskCutTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& row) { return row.param.name; });

}  // namespace
