// Masking of secrets in the HTTP transfer trace: header lines, JSON members and multipart form
// fields, also when a value is cut by a chunk boundary.
#include <gtest/gtest.h>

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
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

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
                         [](const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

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
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

}  // namespace
