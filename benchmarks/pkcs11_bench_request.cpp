// The bare signature round trip and the reading of the stand-in's request log (standard JSON,
// read here with a small scanner: raw member texts and string values).
#include "pkcs11_bench_request.h"

#include <curl/curl.h>

#include <cstring>
#include <vector>

#include "StandinProvider.h"

namespace {

// Matched as a substring of the logged path, so text before or after this part still passes the
// check in BenchCaptureSignRequest.
const char kSignaturePathPart[] = "/HSM/api/hsm/oauth/signature";

size_t SkipBlanks(const std::string& text, size_t pos) {
  while (pos < text.size() && strchr(" \t\r\n", text[pos]) != nullptr) ++pos;
  return pos;
}

// The end of the JSON value starting at pos (npos when malformed).
size_t SkipValue(const std::string& text, size_t pos) {
  if (pos >= text.size()) return std::string::npos;
  // A backslash skips the character after it, so an escaped quote does not end the string; for
  // "a\"b" starting at 0, index 3 is skipped and 6 is returned, one past the closing quote.
  if (text[pos] == '"') {
    for (size_t i = pos + 1; i < text.size(); ++i) {
      if (text[i] == '\\') ++i;
      else if (text[i] == '"') return i + 1;
    }
    return std::string::npos;
  }
  if (text[pos] == '{' || text[pos] == '[') {
    // One depth counter serves both bracket kinds without pairing them; the value ends where the
    // count first returns to zero.
    int depth = 0;
    for (size_t i = pos; i < text.size(); ++i) {
      if (text[i] == '"') {
        // Strings inside are skipped whole, so a brace or bracket within a string never changes
        // the depth; the decrement below undoes the loop's increment so the character after the
        // string is still examined.
        i = SkipValue(text, i);
        if (i == std::string::npos) return i;
        --i;
      } else if (text[i] == '{' || text[i] == '[') {
        ++depth;
      } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return std::string::npos;
  }
  // Other values (numbers, true, false, null) end at the first delimiter or blank; one at the very
  // end of the text runs to its size.
  size_t end = text.find_first_of(",}] \t\r\n", pos);
  return end == std::string::npos ? text.size() : end;
}

std::string Unquote(const std::string& raw) {
  std::string value;
  // The first and last characters are dropped as the quotes; a backslash just before the closing
  // quote has nothing after it and is kept as written.
  for (size_t i = 1; i + 1 < raw.size(); ++i) {
    char c = raw[i];
    if (c != '\\' || i + 2 >= raw.size()) {
      value += c;
      continue;
    }
    c = raw[++i];
    switch (c) {
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'u': {
        unsigned code = static_cast<unsigned>(strtoul(raw.substr(i + 1, 4).c_str(), nullptr, 16));
        i += 4;
        if (code < 0x80) {
          value += static_cast<char>(code);
        } else if (code < 0x800) {
          value += static_cast<char>(0xC0 | (code >> 6));
          value += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          value += static_cast<char>(0xE0 | (code >> 12));
          value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          value += static_cast<char>(0x80 | (code & 0x3F));
        }
        break;
      }
      default: value += c; break;
    }
  }
  return value;
}

// The raw texts of a top-level array's items.
std::vector<std::string> ArrayItems(const std::string& text) {
  std::vector<std::string> items;
  size_t pos = SkipBlanks(text, 0);
  // Text that is not an array yields no items, as does any item whose end cannot be found.
  if (pos >= text.size() || text[pos] != '[') return items;
  pos = SkipBlanks(text, pos + 1);
  while (pos < text.size() && text[pos] != ']') {
    size_t end = SkipValue(text, pos);
    if (end == std::string::npos) return {};
    items.push_back(text.substr(pos, end - pos));
    pos = SkipBlanks(text, end);
    // A comma is stepped over when present, but none is required between items.
    if (pos < text.size() && text[pos] == ',') pos = SkipBlanks(text, pos + 1);
  }
  return items;
}

// The raw text of an object's member.
bool Member(const std::string& object, const std::string& name, std::string* raw) {
  size_t pos = SkipBlanks(object, 0);
  if (pos >= object.size() || object[pos] != '{') return false;
  pos = SkipBlanks(object, pos + 1);
  // Members are read in order and the first key equal to name wins; values are only skipped, never
  // parsed, and a key that is not a string ends the search with false.
  while (pos < object.size() && object[pos] == '"') {
    size_t keyEnd = SkipValue(object, pos);
    if (keyEnd == std::string::npos) return false;
    const std::string key = Unquote(object.substr(pos, keyEnd - pos));
    pos = SkipBlanks(object, keyEnd);
    if (pos >= object.size() || object[pos] != ':') return false;
    pos = SkipBlanks(object, pos + 1);
    size_t end = SkipValue(object, pos);
    if (end == std::string::npos) return false;
    if (key == name) {
      *raw = object.substr(pos, end - pos);
      return true;
    }
    pos = SkipBlanks(object, end);
    if (pos < object.size() && object[pos] == ',') pos = SkipBlanks(object, pos + 1);
  }
  return false;
}

std::string StringMember(const std::string& object, const std::string& name) {
  std::string raw;
  // Absent, non-string and empty string values all give the same empty result.
  return Member(object, name, &raw) && !raw.empty() && raw[0] == '"' ? Unquote(raw) : std::string();
}

std::vector<std::string> SignatureRequests(const StandinProvider& provider) {
  return ArrayItems(provider.RequestLog("signature"));
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  // Returning the full byte count tells libcurl every byte was taken; a smaller number would make
  // it end the transfer with an error.
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

bool BenchCaptureSignRequest(const StandinProvider& provider, const std::string& accessToken,
                             BenchSignRequest* request, std::string* error) {
  const std::vector<std::string> entries = SignatureRequests(provider);
  if (entries.empty()) {
    *error = "the stand-in logged no signature request";
    return false;
  }
  // The last item of the log array is taken as the newest request.
  const std::string& entry = entries.back();
  const std::string host = StringMember(entry, "host"), path = StringMember(entry, "path");
  request->Body = StringMember(entry, "body_text");
  if (host.empty() || path.find(kSignaturePathPart) == std::string::npos || request->Body.empty()) {
    *error = "unexpected signature request in the log: " + entry;
    return false;
  }
  request->Url = "https://" + host + path;
  // The header is built from the given token, not from anything in the log entry.
  request->Authorization = "Authorization: Bearer " + accessToken;
  request->CAFile = provider.CAFile();
  return true;
}

bool BenchBareRoundTrip(const BenchSignRequest& request, std::string* error) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    *error = "curl_easy_init failed";
    return false;
  }
  curl_slist* headers = curl_slist_append(nullptr, request.Authorization.c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  std::string reply;
  curl_easy_setopt(easy, CURLOPT_CAINFO, request.CAFile.c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  // The size is set before the body so libcurl uses the string's own length instead of measuring
  // it.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Zelta");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  CURLcode code = curl_easy_perform(easy);
  long status = 0;
  // status stays 0 when no response arrived.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  // The header list is freed only after cleanup, since the handle refers to it until then.
  curl_slist_free_all(headers);
  // The reply is only searched for the member name; its value is not read. At most 200 characters
  // of it go into the error.
  if (code != CURLE_OK || status != 200 || reply.find("\"raw_signature\"") == std::string::npos) {
    *error = std::string("bare round trip: ") + curl_easy_strerror(code) + ", HTTP " + std::to_string(status) + ", " +
             reply.substr(0, 200);
    return false;
  }
  return true;
}

bool BenchSameNewestRequests(const StandinProvider& provider, std::string* error) {
  const std::vector<std::string> entries = SignatureRequests(provider);
  if (entries.size() < 2) {
    *error = "fewer than two signature requests in the log";
    return false;
  }
  const std::string& first = entries[entries.size() - 2];
  const std::string& second = entries.back();
  // Raw member texts are compared as logged; the result of Member is ignored, so a member missing
  // from both entries compares equal as two empty strings.
  for (const char* name : {"method", "host", "path", "query", "headers", "body_text", "token"}) {
    std::string a, b;
    Member(first, name, &a);
    Member(second, name, &b);
    if (a != b) {
      *error = std::string("the requests differ in \"") + name + "\": " + a + " / " + b;
      return false;
    }
  }
  return true;
}

long BenchSignatureRequestCount(const StandinProvider& provider) {
  const std::string log = provider.RequestLog("signature");
  // An empty log text gives -1; a log that is not a well-formed array counts as 0 items.
  return log.empty() ? -1 : static_cast<long>(ArrayItems(log).size());
}
