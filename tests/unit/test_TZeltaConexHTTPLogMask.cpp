// Masking of secrets in everything the HTTP client logs, in one table: URLs, header lines,
// libcurl's own text lines (HTTP/2 and HTTP/3 list the request headers there) and bodies (JSON,
// form-encoded, multipart). Every body is also fed cut into two pieces at every position, into
// three pieces at every pair of positions and in pieces of one to eight bytes; header blocks and
// text lines are also fed line by line, as libcurl hands received headers and its own lines over:
// the joined output is always that of the whole text, and no secret shows in any of them.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "TZeltaConexHTTPLogMask.h"

namespace {

enum class Kind { Url, Header, Text, Body };

struct MaskCase {
  const char* name;
  Kind kind;
  std::string input;
  std::string expected;
  std::vector<std::string> secrets;  // never in the output, however the input is cut
  const char* extraHeader = nullptr;  // headers and text lines: the caller's extra header name
  // Text lines fed whole only, and why: a message with a line end inside it, which libcurl hands
  // over in one call and never one line a call.
  const char* wholeOnlyBecause = nullptr;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

std::string MaskInPieces(const std::string& body, const std::vector<size_t>& cuts) {
  TZeltaConexHTTPMaskState state{};
  std::string out;
  size_t start = 0;
  for (size_t cut : cuts) {
    out += TZeltaConexHTTP_MaskBody(body.data() + start, cut - start, &state);
    start = cut;
  }
  out += TZeltaConexHTTP_MaskBody(body.data() + start, body.size() - start, &state);
  return out + TZeltaConexHTTP_MaskBodyEnd(&state);
}

// mask(line, length) for each line of text in turn, joined.
template <typename Mask>
std::string MaskLineByLine(const std::string& text, Mask mask) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    out += mask(text.data() + start, end - start);
    start = end;
  }
  return out;
}

std::string MaskHeadersLineByLine(const std::string& block, const char* extraHeader) {
  TZeltaConexHTTPHeaderMaskState state{};
  return MaskLineByLine(block, [&](const char* line, size_t length) {
    return TZeltaConexHTTP_MaskHeaders(line, length, extraHeader, extraHeader ? strlen(extraHeader) : 0, &state);
  });
}

std::string MaskCurlTextLineByLine(const std::string& text, const char* extraHeader) {
  return MaskLineByLine(text, [&](const char* line, size_t length) {
    return TZeltaConexHTTP_MaskCurlText(line, length, extraHeader, extraHeader ? strlen(extraHeader) : 0);
  });
}

// A name longer than any window a reader might keep of it.
const std::string kLongName(129, 'a');

const std::string kSignatureBlock = "AAEB//////////8AMDEwDQYJYIZIAWUDBAIBBQAEIFgS3Qw=";
const std::string kRawSignature = "k3Jd9fQ0YmVzdA+c2lnbmF0dXJl/w==";

const MaskCase kMaskCases[] = {
    // ---- URLs ----
    {"UrlWithoutQuery", Kind::Url, "https://h/a/b", "https://h/a/b", {}},
    {"UrlIdentity", Kind::Url, "https://h/list?dna=0A1B", "https://h/list?dna=***(len=4)", {"0A1B"}},
    {"UrlOthersKept", Kind::Url, "https://h/check?operatingSystem=1&version=2.0.4",
     "https://h/check?operatingSystem=1&version=2.0.4", {}},
    {"UrlSecretsAmongOthers", Kind::Url, "https://h/x?a=1&DNA=ff&access_token=zz&b=2",
     "https://h/x?a=1&DNA=***(len=2)&access_token=***(len=2)&b=2", {"=ff", "=zz"}},
    {"UrlEmptyValueAndFlag", Kind::Url, "https://h/x?dna=&flag&code=9", "https://h/x?dna=***(len=0)&flag&code=***(len=1)",
     {"=9"}},
    {"UrlFragmentKept", Kind::Url, "https://h/x?dna=12#top", "https://h/x?dna=***(len=2)#top", {"12"}},
    {"UrlPinHashAndDeviceCode", Kind::Url, "https://h/x?pin=1234&hash=QUJD&deviceCode=XY-9&n=1",
     "https://h/x?pin=***(len=4)&hash=***(len=4)&deviceCode=***(len=4)&n=1", {"1234", "QUJD", "XY-9"}},
    {"UrlRawSignatureAndCookie", Kind::Url, "https://h/x?raw_signature=c2ln&session_cookie=abc",
     "https://h/x?raw_signature=***(len=4)&session_cookie=***(len=3)", {"c2ln", "abc"}},
    {"UrlCredentials", Kind::Url, "https://user:hunter2@h:8443/request.php?a=1",
     "https://***(len=12)@h:8443/request.php?a=1", {"hunter2", "user"}},
    {"UrlCredentialsWithAnAtSign", Kind::Url, "https://user:p@ss@h/", "https://***(len=9)@h/", {"p@ss", "ss@"}},
    {"UrlCredentialsOfAnAddressInTheQuery", Kind::Url, "https://h/login?next=https://u:pw9@h2/x&a=1",
     "https://h/login?next=https://***(len=5)@h2/x&a=1", {"pw9"}},
    {"UrlSecretWordInsideALongName", Kind::Url, "https://h/x?" + kLongName + "tokenx=S3&b=1",
     "https://h/x?" + kLongName + "tokenx=***(len=2)&b=1", {"S3"}},
    {"UrlBracketedFormNames", Kind::Url,
     "https://h/x?data[password]=S3&user[pin]=1234&pin[]=5678&a[b][hash]=QQ&data%5Bpin%5D=99&items[pinned]=7",
     "https://h/x?data[password]=***(len=2)&user[pin]=***(len=4)&pin[]=***(len=4)&a[b][hash]=***(len=2)"
     "&data%5Bpin%5D=***(len=2)&items[pinned]=7",
     {"S3", "1234", "5678", "QQ", "99"}},
    {"UrlSemicolonSeparatesParameters", Kind::Url, "https://h/x?a=1;token=S3&b=2;c=3",
     "https://h/x?a=1;token=***(len=2)&b=2;c=3", {"S3"}},
    {"UrlSemicolonInsideASecretIsMasked", Kind::Url, "https://h/x?token=S3;tail&b=2",
     "https://h/x?token=***(len=7)&b=2", {"S3", "tail"}},
    {"UrlPathParameters", Kind::Url, "https://h/p;token=S3/q;v=1?pin=12",
     "https://h/p;token=***(len=2)/q;v=1?pin=***(len=2)", {"S3", "=12"}},
    {"UrlFragmentParameters", Kind::Url, "https://h/cb#access_token=S3&state=x", "https://h/cb#access_token=***(len=2)&state=x",
     {"S3"}},
    // ---- header lines ----
    {"HeaderAuthorizationInABlock", Kind::Header,
     "POST /x HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer abc\r\nAccept: */*\r\n\r\n",
     "POST /x HTTP/1.1\r\nHost: h\r\nAuthorization: ***(len=10)\r\nAccept: */*\r\n\r\n", {"Bearer abc"}},
    {"HeaderNameIsCaseInsensitive", Kind::Header, "authorization:Basic xyz\n", "authorization: ***(len=9)\n",
     {"xyz"}},
    {"HeaderExtraByItsName", Kind::Header, "X-Api: t0k3n\r\nX-Apis: kept\r\n", "X-Api: ***(len=5)\r\nX-Apis: kept\r\n",
     {"t0k3n"}, "X-Api"},
    {"HeaderProvidersAuth", Kind::Header, "Auth: 9f8e7d\r\nAuthority: kept\r\n", "Auth: ***(len=6)\r\nAuthority: kept\r\n",
     {"9f8e7d"}},
    {"HeaderSecretLookingNames", Kind::Header, "X-Access-Token: a1\r\nProxy-Authorization: b2\r\n",
     "X-Access-Token: ***(len=2)\r\nProxy-Authorization: ***(len=2)\r\n", {"a1", "b2"}},
    {"HeaderCookies", Kind::Header, "Cookie: sid=s3cr3t; lang=pt\r\nSet-Cookie: sid=n3w; HttpOnly\r\n",
     "Cookie: ***(len=19)\r\nSet-Cookie: ***(len=17)\r\n", {"s3cr3t", "n3w"}},
    {"HeaderOthersKept", Kind::Header, "Content-Type: application/json\r\nUser-Agent: Zelta\r\n",
     "Content-Type: application/json\r\nUser-Agent: Zelta\r\n", {}, "X-Api"},
    {"HeaderLastLineWithoutNewline", Kind::Header, "Authorization: x", "Authorization: ***(len=1)", {}},
    {"HeaderIdentityInTheRequestLine", Kind::Header, "GET /list?dna=0A1B2C HTTP/1.1\r\nHost: h\r\n",
     "GET /list?dna=***(len=6) HTTP/1.1\r\nHost: h\r\n", {"0A1B2C"}},
    {"HeaderAddressInALocation", Kind::Header, "Location: /next?code=AB12&x=1\r\n",
     "Location: /next?code=***(len=4)&x=1\r\n", {"AB12"}},
    {"HeaderCredentialsInALocation", Kind::Header, "Location: https://user:S3cr@h/p\r\n",
     "Location: https://***(len=9)@h/p\r\n", {"S3cr", "user"}},
    {"HeaderCredentialsInTheRequestLine", Kind::Header,
     "GET https://u:pw@proxy.example/x?a=1 HTTP/1.1\r\nHost: proxy.example\r\n",
     "GET https://***(len=4)@proxy.example/x?a=1 HTTP/1.1\r\nHost: proxy.example\r\n", {":pw"}},
    {"HeaderCredentialsOfEveryAddressInALine", Kind::Header,
     "Link: <https://a:b1@h/1>; rel=x, <https://c:d2@h/2?token=t3>\r\n",
     "Link: <https://***(len=4)@h/1>; rel=x, <https://***(len=4)@h/2?token=***(len=3)\r\n", {"b1", "d2", "t3"}},
    {"HeaderSemicolonInTheRequestLine", Kind::Header, "GET /x?a=1;token=S3 HTTP/1.1\r\n",
     "GET /x?a=1;token=***(len=2) HTTP/1.1\r\n", {"S3"}},
    {"HeaderColonInTheRequestLinesQuery", Kind::Header, "GET /x?token=ab:cd HTTP/1.1\r\nHost: h\r\n",
     "GET /x?token=***(len=5) HTTP/1.1\r\nHost: h\r\n", {"ab", "cd"}},
    {"HeaderSecretValueEndingLikeARequestLine", Kind::Header, "Authorization: Basic abc HTTP/1.1\r\n",
     "Authorization: ***(len=18)\r\n", {"abc"}},
    {"HeaderFoldedSecretLines", Kind::Header,
     "HTTP/1.1 200 OK\r\nAuthorization: Bearer\r\n  S3CR3T\r\n\tmore\r\nContent-Length: 2\r\n\r\n",
     "HTTP/1.1 200 OK\r\nAuthorization: ***(len=6)\r\n ***(len=6)\r\n ***(len=4)\r\nContent-Length: 2\r\n\r\n",
     {"S3CR3T", "more"}},
    {"HeaderFoldedExtraHeader", Kind::Header, "X-Api: part1\n part2\nX-Other: kept\n",
     "X-Api: ***(len=5)\n ***(len=5)\nX-Other: kept\n", {"part1", "part2"}, "X-Api"},
    {"HeaderFoldedOrdinaryLineKept", Kind::Header, "X-Note: a\r\n b;token=S3\r\nCookie: c\r\n\r\n",
     "X-Note: a\r\n b;token=***(len=2)\r\nCookie: ***(len=1)\r\n\r\n", {"S3"}},
    // ---- libcurl's text lines: the request headers of an HTTP/2 or HTTP/3 transfer ----
    {"TextAuthorizationAs788WritesIt", Kind::Text, "h2h3 [authorization: Bearer abc]\n",
     "h2h3 [authorization: ***(len=10)]\n", {"Bearer abc"}},
    {"TextAuthorizationOfLaterVersions", Kind::Text, "[HTTP/2] [1] [authorization: Bearer abc]\n",
     "[HTTP/2] [1] [authorization: ***(len=10)]\n", {"Bearer abc"}},
    {"TextAuthorizationOverHttp3", Kind::Text, "[HTTP/3] [0] [authorization: Basic dTpwdw==]\r\n",
     "[HTTP/3] [0] [authorization: ***(len=14)]\r\n", {"dTpwdw=="}},
    {"TextCookie", Kind::Text, "h2h3 [cookie: sid=s3cr3t; lang=pt]\n", "h2h3 [cookie: ***(len=19)]\n",
     {"s3cr3t", "lang"}},
    {"TextCookieOfLaterVersions", Kind::Text, "[HTTP/2] [3] [cookie: sid=s3cr3t]\n",
     "[HTTP/2] [3] [cookie: ***(len=10)]\n", {"s3cr3t"}},
    {"TextExtraHeaderByItsName", Kind::Text, "h2h3 [x-api: t0k3n]\n[HTTP/2] [1] [x-apis: kept]\n",
     "h2h3 [x-api: ***(len=5)]\n[HTTP/2] [1] [x-apis: kept]\n", {"t0k3n"}, "X-Api"},
    {"TextExtraHeaderOfLaterVersions", Kind::Text, "[HTTP/2] [1] [x-api: t0k3n]\n",
     "[HTTP/2] [1] [x-api: ***(len=5)]\n", {"t0k3n"}, "X-Api"},
    {"TextSecretLookingNames", Kind::Text, "h2h3 [x-access-token: a1]\n[HTTP/2] [1] [auth: b2]\n",
     "h2h3 [x-access-token: ***(len=2)]\n[HTTP/2] [1] [auth: ***(len=2)]\n", {"a1", "b2"}},
    {"TextSeveralOnOneLineMaskedFromTheFirstSecret", Kind::Text,
     "[HTTP/2] [1] [accept: */*] [authorization: Bearer abc] [user-agent: Zelta] [x-api: t0k3n]\n",
     "[HTTP/2] [1] [accept: */*] [authorization: ***(len=45)]\n", {"abc", "t0k3n"}, "X-Api"},
    {"TextSeveralLinesInOneCall", Kind::Text, "h2h3 [accept: */*]\nh2h3 [cookie: c00k]\nh2h3 [user-agent: Zelta]\n",
     "h2h3 [accept: */*]\nh2h3 [cookie: ***(len=4)]\nh2h3 [user-agent: Zelta]\n", {"c00k"}},
    {"TextPseudoHeadersKept", Kind::Text,
     "h2h3 [:method: POST]\nh2h3 [:authority: 127.0.0.1:8443]\n[HTTP/2] [1] [:scheme: https]\n",
     "h2h3 [:method: POST]\nh2h3 [:authority: 127.0.0.1:8443]\n[HTTP/2] [1] [:scheme: https]\n", {}},
    {"TextPseudoHeaderPathMaskedAsAUrl", Kind::Text, "h2h3 [:path: /list?dna=0A1B&n=1]\n",
     "h2h3 [:path: /list?dna=***(len=4)&n=1]\n", {"0A1B"}},
    {"TextHarmlessHeadersKept", Kind::Text,
     "h2h3 [user-agent: Zelta]\n[HTTP/2] [1] [content-type: application/json]\nh2h3 [content-length: 3]\n",
     "h2h3 [user-agent: Zelta]\n[HTTP/2] [1] [content-type: application/json]\nh2h3 [content-length: 3]\n", {},
     "X-Api"},
    {"TextValueHoldingClosingBrackets", Kind::Text, "h2h3 [cookie: sid=a]b] [x: y]]\n",
     "h2h3 [cookie: ***(len=15)]\n", {"a]b", "b]", "x: y"}},
    {"TextValueHoldingColonAndBlank", Kind::Text, "[HTTP/2] [1] [authorization: Bearer a: b [c: d]\n",
     "[HTTP/2] [1] [authorization: ***(len=17)]\n", {"a: b", "c: d"}},
    {"TextLineCutInsideAValueMaskedToItsEnd", Kind::Text, "h2h3 [authorization: Bearer ab]cd",
     "h2h3 [authorization: ***(len=12)", {"ab]cd", "cd"}},
    {"TextLineCutWithDotsMaskedToItsEnd", Kind::Text, "[HTTP/2] [1] [cookie: sid=s3cr...\n",
     "[HTTP/2] [1] [cookie: ***(len=11)\n", {"s3cr"}},
    {"TextEmptySecretValue", Kind::Text, "h2h3 [cookie: ]\n", "h2h3 [cookie: ***(len=0)]\n", {}},
    {"TextSecretItemInsideAHarmlessValue", Kind::Text, "h2h3 [x-note: see [token: t0k3n]]\n",
     "h2h3 [x-note: see [token: ***(len=6)]\n", {"t0k3n"}},
    {"TextOtherLinesKept", Kind::Text,
     "Using Stream ID: 1 (easy handle 0x55d0)\nALPN: server accepted h2\n[HTTP/2] [1] OPENED stream for https://h/x\n",
     "Using Stream ID: 1 (easy handle 0x55d0)\nALPN: server accepted h2\n[HTTP/2] [1] OPENED stream for https://h/x\n",
     {}},
    // libcurl 7.88 keeps the blanks written before a header's colon.
    {"TextBlanksBeforeTheColon", Kind::Text,
     "h2h3 [authorization : Bearer abc]\nh2h3 [authorization\t: Bearer def]\nh2h3 [cookie \t: sid=s3cr3t]\n"
     "[HTTP/2] [1] [x-access-token  : a1]\n",
     "h2h3 [authorization : ***(len=10)]\nh2h3 [authorization\t: ***(len=10)]\nh2h3 [cookie \t: ***(len=10)]\n"
     "[HTTP/2] [1] [x-access-token  : ***(len=2)]\n",
     {"abc", "def", "s3cr3t", "a1"}},
    {"TextExtraHeaderWithBlanksBeforeTheColon", Kind::Text,
     "h2h3 [x-provider-key : k3y]\nh2h3 [x-provider-key\t: k4y]\n[HTTP/2] [1] [x-provider-keys : kept]\n",
     "h2h3 [x-provider-key : ***(len=3)]\nh2h3 [x-provider-key\t: ***(len=3)]\n[HTTP/2] [1] [x-provider-keys : kept]\n",
     {"k3y", "k4y"}, "X-Provider-Key"},
    {"TextAddressesStillMasked", Kind::Text,
     "Issue another request to this URL: 'https://u:pw@h/x?token=t3'\n[HTTP/2] [1] OPENED stream for https://h/l?dna=0A1B\n",
     "Issue another request to this URL: 'https://***(len=4)@h/x?token=***(len=3)\n"
     "[HTTP/2] [1] OPENED stream for https://h/l?dna=***(len=4)\n",
     {"pw", "t3", "0A1B"}},
    // A proxy address that libcurl refuses is quoted whole, user-info and all, whatever it holds.
    {"TextRefusedProxyAddresses", Kind::Text,
     "Uses proxy env variable https_proxy == 'http://user:PA SS@proxy.example:3128'\n"
     "Unsupported proxy syntax in 'http://user:PA SS@proxy.example:3128': Malformed input to a URL function\n"
     "Unsupported proxy syntax in 'http://user:PA/SS@proxy.example:3128'\n"
     "Uses proxy env variable HTTPS_PROXY == 'http://user:PA#SS@proxy.example:3128'\n"
     "Unsupported proxy syntax in 'http://user:PA?SS@proxy.example:3128': Port number was not a decimal number\n"
     "Uses proxy env variable all_proxy == 'socks5://us er:P@ S/S#?@proxy.example:1080'\n",
     "Uses proxy env variable https_proxy == 'http://***(len=10)@proxy.example:3128'\n"
     "Unsupported proxy syntax in 'http://***(len=10)@proxy.example:3128': Malformed input to a URL function\n"
     "Unsupported proxy syntax in 'http://***(len=10)@proxy.example:3128'\n"
     "Uses proxy env variable HTTPS_PROXY == 'http://***(len=10)@proxy.example:3128'\n"
     "Unsupported proxy syntax in 'http://***(len=10)@proxy.example:3128': Port number was not a decimal number\n"
     "Uses proxy env variable all_proxy == 'socks5://***(len=14)@proxy.example:1080'\n",
     {"PA", "SS", "user", "us er", "S/S"}},
    // A quote in the password, on a line libcurl cut before the closing quote.
    {"TextRefusedProxyAddressWithAQuoteCut", Kind::Text,
     "Uses proxy env variable https_proxy == 'http://user:PA'SS@proxy.exa\n",
     "Uses proxy env variable https_proxy == 'http://***(len=10)@proxy.exa\n", {"PA", "SS"}},
    {"TextAddressNotQuotedMaskedToTheLastAtSign", Kind::Text, "Proxy http://user:PA SS@proxy.example:3128 refused\n",
     "Proxy http://***(len=10)@proxy.example:3128 refused\n", {"PA", "SS"}},
    // Taken for user-info, a path or query is masked, and parameters after the "@" still are.
    {"TextAtSignPastTheAuthority", Kind::Text,
     "[HTTP/2] [1] OPENED stream for https://h/x?mail=a@b&token=t3\n"
     "Issue another request to this URL: 'https://h/x?code=c0@d3&n=1'\n",
     "[HTTP/2] [1] OPENED stream for https://***(len=10)@b&token=***(len=2)\n"
     "Issue another request to this URL: 'https://***(len=11)@***(len=2)&n=1'\n",
     {"t3", "c0", "d3"}},
    // A bracket and a blank or the line's end close a bracketed item: a value masked as a URL's
    // parameter ends there; any other bracket may be the value's own.
    {"TextPathParameterEndsAtTheItemsBracket", Kind::Text,
     "h2h3 [:path: /list?dna=0A1B]\n[HTTP/2] [1] [:path: /x?n=1&token=t3]\r\n[HTTP/2] [1] [:path: /x?pin=12]",
     "h2h3 [:path: /list?dna=***(len=4)]\n[HTTP/2] [1] [:path: /x?n=1&token=***(len=2)]\r\n"
     "[HTTP/2] [1] [:path: /x?pin=***(len=2)]",
     {"0A1B", "t3", "=12"}},
    {"TextPathParameterHoldingBrackets", Kind::Text,
     "h2h3 [:path: /x?dna=a]b]\nh2h3 [:path: /x?token=c]]\nh2h3 [:path: /x?pin=d]&n=1]\n",
     "h2h3 [:path: /x?dna=***(len=3)]\nh2h3 [:path: /x?token=***(len=2)]\nh2h3 [:path: /x?pin=***(len=2)&n=1]\n",
     {"a]b", "c]", "d]"}},
    // ---- libcurl's text lines: proxy addresses as they were given ----
    // libcurl takes an address without a scheme, or with a malformed one, and quotes it as it is:
    // its user-info is masked from the opening quote up to its last "@".
    {"TextProxyAddressWithoutAScheme", Kind::Text,
     "Uses proxy env variable https_proxy == 'user:PASSWORD@proxy.example:3128'\n"
     "Uses proxy env variable HTTPS_PROXY == 'user:P@SS@proxy.example:3128'\n"
     "Uses proxy env variable all_proxy == 'user:PA SS@proxy.example:1080'\n"
     "Unsupported proxy syntax in 'user:PA SS@proxy.example:3128'\n",
     "Uses proxy env variable https_proxy == '***(len=13)@proxy.example:3128'\n"
     "Uses proxy env variable HTTPS_PROXY == '***(len=9)@proxy.example:3128'\n"
     "Uses proxy env variable all_proxy == '***(len=10)@proxy.example:1080'\n"
     "Unsupported proxy syntax in '***(len=10)@proxy.example:3128'\n",
     {"PASSWORD", "user", "P@SS", "SS@", "PA SS", "PA", "SS"}},
    {"TextProxyAddressWithOneSlash", Kind::Text,
     "Uses proxy env variable https_proxy == 'http:/user:PW1@127.0.0.1:3128'\n",
     "Uses proxy env variable https_proxy == '***(len=14)@127.0.0.1:3128'\n", {"PW1", "user", "http:/"}},
    {"TextProxyAddressWithAMalformedScheme", Kind::Text,
     "Unsupported proxy syntax in 'ht tp://user:PW2@proxy.example:3128'\n"
     "Unsupported proxy scheme for '9p://user:PW3@proxy.example:3128'\n"
     "Uses proxy env variable all_proxy == 'http:user:PW4@proxy.example:3128'\n"
     "Unsupported proxy syntax in '://user:PW5@proxy.example:3128'\n",
     "Unsupported proxy syntax in '***(len=16)@proxy.example:3128'\n"
     "Unsupported proxy scheme for '***(len=13)@proxy.example:3128'\n"
     "Uses proxy env variable all_proxy == '***(len=13)@proxy.example:3128'\n"
     "Unsupported proxy syntax in '***(len=11)@proxy.example:3128'\n",
     {"PW2", "PW3", "PW4", "PW5", "user"}},
    // A well-formed scheme stays shown, whatever it is.
    {"TextProxyAddressWithAWellFormedScheme", Kind::Text,
     "Unsupported proxy scheme for 'foo+x.y-z://user:PW6@proxy.example:3128'\n"
     "Uses proxy env variable https_proxy == 'HTTP:///user:PW7@proxy.example:3128'\n",
     "Unsupported proxy scheme for 'foo+x.y-z://***(len=8)@proxy.example:3128'\n"
     "Uses proxy env variable https_proxy == 'HTTP://***(len=9)@proxy.example:3128'\n",
     {"PW6", "PW7", "user"}},
    {"TextNoProxyHoldingUserInfo", Kind::Text,
     "Uses proxy env variable NO_PROXY == 'user:NPW1@127.0.0.1'\n"
     "Uses proxy env variable no_proxy == 'localhost,u:NPW2@127.0.0.1'\n",
     "Uses proxy env variable NO_PROXY == '***(len=9)@127.0.0.1'\n"
     "Uses proxy env variable no_proxy == '***(len=16)@127.0.0.1'\n",
     {"NPW1", "NPW2", "user", "localhost"}},
    // A closed address without an "@" holds no user-info: shown as it is.
    {"TextProxyAddressesWithoutUserInfoKept", Kind::Text,
     "Uses proxy env variable NO_PROXY == 'localhost,127.0.0.1'\n"
     "Uses proxy env variable no_proxy == '*'\n"
     "Uses proxy env variable https_proxy == 'http://proxy.example:3128'\n"
     "Uses proxy env variable all_proxy == 'proxy.example:1080'\n"
     "Uses proxy env variable https_proxy == ''\n"
     "Unsupported proxy scheme for 'foo://proxy.example:3128'\n"
     "Unsupported proxy syntax in 'proxy example:3128'\n"
     "Unsupported proxy syntax in 'proxy.example:99999': Port number was not a decimal number\n",
     "Uses proxy env variable NO_PROXY == 'localhost,127.0.0.1'\n"
     "Uses proxy env variable no_proxy == '*'\n"
     "Uses proxy env variable https_proxy == 'http://proxy.example:3128'\n"
     "Uses proxy env variable all_proxy == 'proxy.example:1080'\n"
     "Uses proxy env variable https_proxy == ''\n"
     "Unsupported proxy scheme for 'foo://proxy.example:3128'\n"
     "Unsupported proxy syntax in 'proxy example:3128'\n"
     "Unsupported proxy syntax in 'proxy.example:99999': Port number was not a decimal number\n",
     {}},
    // Cut by libcurl before the closing quote, an address without an "@" may be all password: it
    // is masked to the line's end (after a well-formed "scheme://"), the line end kept. A cut line
    // ends libcurl's message (what follows it in one call would be taken for more of the address),
    // so each stands in a row of its own.
    {"TextProxyAddressCutWithoutAnAtSign", Kind::Text, "Uses proxy env variable https_proxy == 'user:CUT1CUT1\n",
     "Uses proxy env variable https_proxy == '***(len=13)\n", {"CUT1", "user"}},
    {"TextProxyAddressCutAfterItsScheme", Kind::Text, "Unsupported proxy scheme for 'foo://user:CUT2\n",
     "Unsupported proxy scheme for 'foo://***(len=9)\n", {"CUT2", "user"}},
    {"TextProxySyntaxCutWithoutALineEnd", Kind::Text, "Unsupported proxy syntax in 'http://user:CUT3",
     "Unsupported proxy syntax in 'http://***(len=9)", {"CUT3", "user"}},
    {"TextProxyAddressCutAtItsOpeningQuote", Kind::Text, "Uses proxy env variable https_proxy == '\n",
     "Uses proxy env variable https_proxy == '***(len=0)\n", {}},
    // Only a quote that ends the line closes the address (or, in a syntax line, one followed by
    // ": " and a reason).
    {"TextProxyAddressCutAfterAQuoteInThePassword", Kind::Text, "Uses proxy env variable https_proxy == 'user:PA'SS\n",
     "Uses proxy env variable https_proxy == '***(len=10)\n", {"PA", "SS", "user"}},
    {"TextProxySchemeLineGivesNoReason", Kind::Text, "Unsupported proxy scheme for 'user:PA': SS\n",
     "Unsupported proxy scheme for '***(len=12)\n", {"PA", "SS", "user"}},
    {"TextProxyAddressCutAfterAnAtSign", Kind::Text, "Uses proxy env variable https_proxy == 'user:PW8@proxy.exa\n",
     "Uses proxy env variable https_proxy == '***(len=8)@proxy.exa\n", {"PW8", "user"}},
    {"TextProxySyntaxCutAfterAnAtSign", Kind::Text, "Unsupported proxy syntax in 'user:P@W9@proxy.example:31",
     "Unsupported proxy syntax in '***(len=9)@proxy.example:31", {"P@W9", "W9", "user"}},
    {"TextProxySyntaxWithAReason", Kind::Text,
     "Unsupported proxy syntax in 'user:PW10@proxy.example:3128': Malformed input to a URL function\n"
     "Unsupported proxy syntax in 'user:PW11@proxy.example:3128/?token=T0K&n=1': Bad port number\n",
     "Unsupported proxy syntax in '***(len=9)@proxy.example:3128': Malformed input to a URL function\n"
     "Unsupported proxy syntax in '***(len=9)@proxy.example:3128/?token=***(len=3)&n=1': Bad port number\n",
     {"PW10", "PW11", "user", "T0K"}},
    // A parameter that starts in what is masked as user-info is still masked after the "@".
    {"TextProxyAddressParameterPastTheAtSign", Kind::Text,
     "Unsupported proxy syntax in 'a?code=C0@D3&n=1': Malformed input to a URL function\n",
     "Unsupported proxy syntax in '***(len=9)@***(len=2)&n=1': Malformed input to a URL function\n", {"C0", "D3"}},
    // The address is read before any bracketed header: a password may hold "[token: ...]".
    {"TextProxyPasswordHoldingABracketedHeader", Kind::Text,
     "Uses proxy env variable https_proxy == 'user:PW[token: x]12@proxy.example:3128'\n",
     "Uses proxy env variable https_proxy == '***(len=19)@proxy.example:3128'\n", {"PW", "user", "token"}},
    // A password holding a line end: libcurl hands the message over in one call, and the address
    // runs on to the line that holds its closing quote.
    {"TextProxyPasswordHoldingALineEnd", Kind::Text,
     "Uses proxy env variable https_proxy == 'user:pa\nSS7@127.0.0.1:3128'\n",
     "Uses proxy env variable https_proxy == '***(len=11)@127.0.0.1:3128'\n", {"pa\n", "SS7", "user"}, nullptr,
     "a line end inside one message"},
    {"TextProxyPasswordHoldingLineEndsInASyntaxLine", Kind::Text,
     "Unsupported proxy syntax in 'http://user:p\r\nw\n\nSS8@127.0.0.1:3128': Malformed input to a URL function\n"
     "*   Trying 127.0.0.1:3128...\n",
     "Unsupported proxy syntax in 'http://***(len=14)@127.0.0.1:3128': Malformed input to a URL function\n"
     "*   Trying 127.0.0.1:3128...\n",
     {"SS8", "user", "\nw\n"}, nullptr, "line ends inside one message"},
    {"TextProxyPasswordHoldingALineEndCut", Kind::Text,
     "Uses proxy env variable https_proxy == 'user:pa\nSS9\nPW12",
     "Uses proxy env variable https_proxy == '***(len=16)", {"pa", "SS9", "PW12", "user"}, nullptr,
     "line ends inside one message"},
    // An address closed on its own line ends there: the next lines are read on their own.
    {"TextProxyAddressEndsAtItsLine", Kind::Text,
     "Uses proxy env variable https_proxy == 'http://proxy.example:3128'\n"
     "Uses proxy env variable NO_PROXY == 'localhost'\n"
     "h2h3 [authorization: Bearer abc]\nh2h3 [user-agent: me@corp]\n",
     "Uses proxy env variable https_proxy == 'http://proxy.example:3128'\n"
     "Uses proxy env variable NO_PROXY == 'localhost'\n"
     "h2h3 [authorization: ***(len=10)]\nh2h3 [user-agent: me@corp]\n",
     {"abc"}},
    // A user name libcurl names is no secret.
    {"TextProxyAuthUserKept", Kind::Text,
     "Proxy auth using Basic with user 'me@corp'\nServer auth using Basic with user 'me@corp'\n",
     "Proxy auth using Basic with user 'me@corp'\nServer auth using Basic with user 'me@corp'\n", {}},
    // ---- JSON bodies ----
    {"JsonString", Kind::Body, "{\"access_token\":\"abc\",\"user\":\"bob\"}",
     "{\"access_token\":\"***(len=3)\",\"user\":\"bob\"}", {"abc"}},
    {"JsonBlanksAroundColon", Kind::Body, "{\"Password\" : \"p w\" }", "{\"Password\" : \"***(len=3)\" }", {"p w"}},
    {"JsonEscapedQuoteInValue", Kind::Body, "{\"secret\":\"a\\\"b\",\"x\":1}", "{\"secret\":\"***(len=4)\",\"x\":1}",
     {"a\\\"b"}},
    {"JsonNumberValue", Kind::Body, "{\"tokenTtl\":3600,\"n\":2}", "{\"tokenTtl\":***(len=4),\"n\":2}", {"3600"}},
    {"JsonArrayValueWhole", Kind::Body, "{\"accessToken\":[\"A1\",\"B2\"],\"n\":1}",
     "{\"accessToken\":***(len=11),\"n\":1}", {"A1", "B2"}},
    {"JsonObjectValueWhole", Kind::Body, "{\"pin\":{\"v\":\"1234\",\"w\":[5,\"}]\"]},\"n\":1}",
     "{\"pin\":***(len=25),\"n\":1}", {"1234", "}]"}},
    {"JsonNestedObject", Kind::Body, "{\"content\":{\"accessToken\":\"t7\",\"expiresIn\":\"9\"}}",
     "{\"content\":{\"accessToken\":\"***(len=2)\",\"expiresIn\":\"9\"}}", {"t7"}},
    {"JsonDeviceCodeAnswer", Kind::Body, "{\"code\":\"AB-12\",\"expiresIn\":\"120\"}",
     "{\"code\":\"***(len=5)\",\"expiresIn\":\"120\"}", {"AB-12"}},
    {"JsonDeviceCodeByItsLongName", Kind::Body, "{\"deviceCode\":\"DC-77\",\"user_code\":\"UC-88\"}",
     "{\"deviceCode\":\"***(len=5)\",\"user_code\":\"***(len=5)\"}", {"DC-77", "UC-88"}},
    {"JsonAuthorisationTokenAsContentText", Kind::Body, "{\"status\":200,\"content\":\"f00d\",\"message\":\"\"}",
     "{\"status\":200,\"content\":\"***(len=4)\",\"message\":\"\"}", {"f00d"}},
    {"JsonContentArrayIsOnlyAContainer", Kind::Body, "{\"content\":[{\"imei\":\"1\"}]}",
     "{\"content\":[{\"imei\":\"1\"}]}", {}},
    {"JsonIdentityAndPin", Kind::Body, "{\"applicationName\":\"x\",\"dna\":\"0A1B\",\"pin\":1234,\"serialNumber\":\"7F\"}",
     "{\"applicationName\":\"x\",\"dna\":\"***(len=4)\",\"pin\":***(len=4),\"serialNumber\":\"7F\"}", {"0A1B", "1234"}},
    {"JsonOrdinaryValuesKept", Kind::Body, "{\"skip\":0,\"codes\":\"x\",\"hashes\":[],\"dnaLength\":3}",
     "{\"skip\":0,\"codes\":\"x\",\"hashes\":[],\"dnaLength\":3}", {}},
    {"JsonSecretWordAsAValueIsKept", Kind::Body, "{\"kind\":\"token\"}", "{\"kind\":\"token\"}", {}},
    {"JsonSignatureRequest", Kind::Body,
     "{\"certificate_alias\":\"7F01\",\"hashes\":[{\"id\":\"D41D\",\"alias\":\"7F01\",\"hash\":\"" + kSignatureBlock +
         "\"}]}",
     "{\"certificate_alias\":\"7F01\",\"hashes\":[{\"id\":\"D41D\",\"alias\":\"7F01\",\"hash\":\"***(len=48)\"}]}",
     {kSignatureBlock, "//////////"}},
    {"JsonSignatureAnswer", Kind::Body,
     "{\"status\":200,\"content\":{\"signatures\":[{\"id\":\"D41D\",\"raw_signature\":\"" + kRawSignature +
         "\"}]},\"message\":\"Sucesso\"}",
     "{\"status\":200,\"content\":{\"signatures\":[{\"id\":\"D41D\",\"raw_signature\":\"***(len=31)\"}]},"
     "\"message\":\"Sucesso\"}",
     {kRawSignature, "YmVzdA"}},
    {"JsonApprovalAnswer", Kind::Body,
     "{\"status\":200,\"content\":{\"status\":3,\"accessToken\":\"A1B2C3D4E5F6\",\"expiresIn\":300},"
     "\"message\":\"Sucesso\"}",
     "{\"status\":200,\"content\":{\"status\":3,\"accessToken\":\"***(len=12)\",\"expiresIn\":300},"
     "\"message\":\"Sucesso\"}",
     {"A1B2C3D4E5F6", "1B2C3D4", "E5F6"}},
    {"JsonBlanksAndABareSecret", Kind::Body,
     "{ \"code\" : \"AB-12-CD\", \"pollingInterval\":1,\"refresh_token\" :  987654321 }",
     "{ \"code\" : \"***(len=8)\", \"pollingInterval\":1,\"refresh_token\" :  ***(len=10)}",
     {"AB-12-CD", "987654321", "12-C", "87654"}},
    {"JsonEscapedQuoteAndBackslashInASecret", Kind::Body, "{\"password\":\"p\\\"w\\\\d\",\"user\":\"bob\"}",
     "{\"password\":\"***(len=7)\",\"user\":\"bob\"}", {"p\\\"w"}},
    {"JsonSecretWordInsideALongName", Kind::Body, "{\"" + kLongName + "tokenx\":\"S3\",\"n\":1}",
     "{\"" + kLongName + "tokenx\":\"***(len=2)\",\"n\":1}", {"S3"}},
    {"JsonSecretWordStartingALongName", Kind::Body, "{\"token" + kLongName + "\":9876,\"n\":1}",
     "{\"token" + kLongName + "\":***(len=4),\"n\":1}", {"9876"}},
    {"JsonLongOrdinaryNameKept", Kind::Body, "{\"" + kLongName + kLongName + "\":\"v\"}",
     "{\"" + kLongName + kLongName + "\":\"v\"}", {}},
    {"JsonBracketedName", Kind::Body, "{\"data[pin]\":\"1234\",\"data[pinned]\":1}",
     "{\"data[pin]\":\"***(len=4)\",\"data[pinned]\":1}", {"1234"}},
    {"JsonBodyEndingInsideASecret", Kind::Body, "{\"accessToken\":\"cut-her", "{\"accessToken\":\"***(len=7)",
     {"cut-her"}},
    // ---- form-encoded bodies ----
    {"FormEncodedSecrets", Kind::Body, "grant_type=device&device_code=GH-12&pin=0000&dna=BEEF&client=x",
     "grant_type=device&device_code=***(len=5)&pin=***(len=4)&dna=***(len=4)&client=x", {"GH-12", "0000", "BEEF"}},
    {"FormEncodedSecretAtTheEnd", Kind::Body, "a=1&access_token=Zm9v%2Bbar", "a=1&access_token=***(len=10)",
     {"Zm9v", "bar"}},
    {"FormEncodedSecretWordInsideALongName", Kind::Body, "a=1&" + kLongName + "tokenx=S3&b=2",
     "a=1&" + kLongName + "tokenx=***(len=2)&b=2", {"S3"}},
    {"FormEncodedSecretWordStartingALongName", Kind::Body, "password" + kLongName + "=S3",
     "password" + kLongName + "=***(len=2)", {"S3"}},
    {"FormEncodedBracketedNames", Kind::Body,
     "data[password]=S3&user[pin]=1234&pin[]=5678&a[b][hash]=QQ&data%5Bpin%5D=99&items[pinned]=7",
     "data[password]=***(len=2)&user[pin]=***(len=4)&pin[]=***(len=4)&a[b][hash]=***(len=2)"
     "&data%5Bpin%5D=***(len=2)&items[pinned]=7",
     {"S3", "1234", "5678", "QQ", "99"}},
    {"FormEncodedSemicolonSeparatesFields", Kind::Body, "a=1;token=S3&b=2", "a=1;token=***(len=2)&b=2", {"S3"}},
    {"FormEncodedOrdinaryKept", Kind::Body, "version=2.0.4&operatingSystem=1", "version=2.0.4&operatingSystem=1",
     {}},
    // ---- multipart bodies ----
    {"MultipartFields", Kind::Body,
     "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2-\r\n-x\r\n--B\r\n"
     "Content-Disposition: form-data; name=\"login\"\r\n\r\nbob\r\n--B--\r\n",
     "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n***(len=12)\r\n--B\r\n"
     "Content-Disposition: form-data; name=\"login\"\r\n\r\nbob\r\n--B--\r\n",
     {"hunter2", "nter2-", "-x"}},
    {"MultipartIdentityField", Kind::Body,
     "--B\r\nContent-Disposition: form-data; name=\"dna\"\r\n\r\nC0FFEE\r\n--B--\r\n",
     "--B\r\nContent-Disposition: form-data; name=\"dna\"\r\n\r\n***(len=6)\r\n--B--\r\n", {"C0FFEE"}},
    {"MultipartUnquotedNames", Kind::Body,
     "--B\r\nContent-Disposition: form-data; name=pin\r\n\r\n1234\r\n--B\r\n"
     "Content-Disposition: form-data; name=password; filename=p.txt\r\n\r\nhunter2\r\n--B\r\n"
     "Content-Disposition: form-data; name=login\r\n\r\nbob\r\n--B--\r\n",
     "--B\r\nContent-Disposition: form-data; name=pin\r\n\r\n***(len=4)\r\n--B\r\n"
     "Content-Disposition: form-data; name=password; filename=p.txt\r\n\r\n***(len=7)\r\n--B\r\n"
     "Content-Disposition: form-data; name=login\r\n\r\nbob\r\n--B--\r\n",
     {"1234", "hunter2"}},
    {"MultipartContentLinesStartingWithDashes", Kind::Body,
     "------------------------d74496d66958873e\r\n"
     "Content-Disposition: form-data; name=\"password\"\r\n\r\nab\r\n--cd\r\n---\r\n--\r\nef\r\n"
     "------------------------d74496d66958873e\r\n"
     "Content-Disposition: form-data; name=\"n\"\r\n\r\n1\r\n------------------------d74496d66958873e--\r\n",
     "------------------------d74496d66958873e\r\n"
     "Content-Disposition: form-data; name=\"password\"\r\n\r\n***(len=21)\r\n"
     "------------------------d74496d66958873e\r\n"
     "Content-Disposition: form-data; name=\"n\"\r\n\r\n1\r\n------------------------d74496d66958873e--\r\n",
     {"ab", "cd", "ef"}},
    {"MultipartUnquotedNameContentLineStartingWithDashes", Kind::Body,
     "--B\r\nContent-Disposition: form-data; name=pin\r\n\r\n12\r\n--34\r\n--B--\r\n",
     "--B\r\nContent-Disposition: form-data; name=pin\r\n\r\n***(len=8)\r\n--B--\r\n", {"12", "34"}},
    {"MultipartBoundaryWithPadding", Kind::Body,
     "--B \t\r\nContent-Disposition: form-data; name=\"dna\"\r\n\r\nC0FFEE\r\n--B--\r\n",
     "--B \t\r\nContent-Disposition: form-data; name=\"dna\"\r\n\r\n***(len=6)\r\n--B--\r\n", {"C0FFEE"}},
    {"MultipartWithoutALeadingBoundaryMasksToTheEnd", Kind::Body,
     "preamble\r\n--B\r\nContent-Disposition: form-data; name=\"pin\"\r\n\r\n1234\r\n--B\r\nx\r\n--B--\r\n",
     "preamble\r\n--B\r\nContent-Disposition: form-data; name=\"pin\"\r\n\r\n***(len=21)", {"1234"}},
    {"BinaryWithoutQuotesKept", Kind::Body, std::string("\x01\x02\0\x03", 4), std::string("\x01\x02\0\x03", 4), {}},
};

class LogMaskTest : public ::testing::TestWithParam<MaskCase> {
 protected:
  void ExpectMasked(const std::string& out, const std::string& where) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(c.expected, out) << where;
    for (const std::string& secret : c.secrets) EXPECT_EQ(std::string::npos, out.find(secret)) << where << ": " << secret;
  }
};

TEST_P(LogMaskTest, SecretsAreMaskedWholeAndNothingElse) {
  const MaskCase& c = GetParam();
  switch (c.kind) {
    case Kind::Url:
      ExpectMasked(TZeltaConexHTTP_MaskUrl(c.input.data(), c.input.size()), "url");
      ExpectMasked(TZeltaConexHTTP_MaskUrl(c.input.c_str()), "url text");
      break;
    case Kind::Header:
      ExpectMasked(TZeltaConexHTTP_MaskHeaders(c.input.data(), c.input.size(), c.extraHeader,
                                               c.extraHeader ? strlen(c.extraHeader) : 0, nullptr),
                   "headers");
      ExpectMasked(MaskHeadersLineByLine(c.input, c.extraHeader), "headers line by line");
      break;
    case Kind::Text:
      ExpectMasked(TZeltaConexHTTP_MaskCurlText(c.input.data(), c.input.size(), c.extraHeader,
                                                c.extraHeader ? strlen(c.extraHeader) : 0),
                   "text");
      if (c.wholeOnlyBecause == nullptr)
        ExpectMasked(MaskCurlTextLineByLine(c.input, c.extraHeader), "text line by line");
      break;
    case Kind::Body:
      ExpectMasked(MaskInPieces(c.input, {}), "whole body");
      for (size_t cut = 0; cut <= c.input.size(); ++cut)
        ExpectMasked(MaskInPieces(c.input, {cut}), "cut at " + std::to_string(cut));
      for (size_t size = 1; size <= 8; ++size) {
        std::vector<size_t> cuts;
        for (size_t cut = size; cut < c.input.size(); cut += size) cuts.push_back(cut);
        ExpectMasked(MaskInPieces(c.input, cuts), "pieces of " + std::to_string(size));
      }
      for (size_t first = 0; first <= c.input.size(); ++first)
        for (size_t second = first; second <= c.input.size(); ++second)
          ExpectMasked(MaskInPieces(c.input, {first, second}),
                       "cuts at " + std::to_string(first) + " and " + std::to_string(second));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LogMaskTest, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& row) { return row.param.name; });

TEST(LogMaskNames, SecretNamesAreOneList) {
  for (const char* name : {"dna", "DNA", "pin", "code", "hash", "Auth", "Cookie", "Set-Cookie", "accessToken",
                           "refresh_token", "Authorization", "deviceCode", "device_code", "raw_signature", "password"})
    EXPECT_TRUE(TZeltaConexHTTP_IsSecretName(name, strlen(name))) << name;
  for (const char* name : {"dnaLength", "pinned", "codes", "hashes", "Author", "content", "signatures", "alias", "id"})
    EXPECT_FALSE(TZeltaConexHTTP_IsSecretName(name, strlen(name))) << name;
}

// A name is secret whatever its length; a bracketed form name when the whole name holds a secret
// word or one of its parts (brackets plain or encoded) is a secret name.
TEST(LogMaskNames, LongAndBracketedNames) {
  for (const std::string& name :
       {kLongName + "tokenx", "token" + kLongName, kLongName + "Password" + kLongName, kLongName + "raw_signature",
        std::string("data[password]"), std::string("data[pin]"), std::string("pin[]"), std::string("a[b][HASH]"),
        std::string("code[0]"), std::string("data%5Bpin%5D"), std::string("data%5bDna%5d"), std::string("[auth]")})
    EXPECT_TRUE(TZeltaConexHTTP_IsSecretName(name.data(), name.size())) << name;
  for (const std::string& name :
       {kLongName, kLongName + "pin", "pin" + kLongName, std::string("data[pinned]"), std::string("items[5]"),
        std::string("pin%5"), std::string("data%5Bcontent%5D"), std::string("a[dna_length]"), std::string("tok[en]")})
    EXPECT_FALSE(TZeltaConexHTTP_IsSecretName(name.data(), name.size())) << name;
}

}  // namespace
