// Masking of secrets in every HTTP text that reaches the debug log (URLs, header lines, request
// and reply bodies), at every log level: access, authorisation and device tokens and codes, the
// computer's identity ("dna"), PINs, passwords, cookies, the blocks a signature request carries
// ("hash") and the signatures that come back ("raw_signature") never reach the log in the clear.
// A secret's value is shown as "***(len=N)", whatever it is (text, number, array or object).
#pragma once

#include <cstdint>
#include <string>

// Shown in place of every masked value.
#define ZHTTP_MASK_TEXT "***"

// True when a header, member, field or query parameter name carries a secret: names holding
// "token", "passw", "secret", "authoriz", "cookie", "devicecode"/"device_code",
// "usercode"/"user_code" or "raw_signature"/"rawsignature", and the names "dna", "pin", "code",
// "hash" and "auth" (case-insensitive).
bool TZeltaConexHTTP_IsSecretName(const char* name, uint64_t length);

// A URL (or a request line or header line holding one): credentials before the host and the
// values of query parameters with secret names are masked.
std::string TZeltaConexHTTP_MaskUrl(const char* text, uint64_t length);
// The same for a NUL-terminated URL (null gives "").
std::string TZeltaConexHTTP_MaskUrl(const char* url);

// Header lines ("Name: value", CRLF or LF separated): the values of headers with secret names
// ("Authorization", "Auth", "Cookie", "Set-Cookie" among them) and of the header named extraName
// (the caller's extra header line, may be null) are masked; URLs in the other lines (the request
// line, "Location") as TZeltaConexHTTP_MaskUrl.
std::string TZeltaConexHTTP_MaskHeaders(const char* text, uint64_t length, const char* extraName,
                                        uint64_t extraNameLength);

enum : uint32_t { ZHTTP_MASK_NAME_WINDOW = 16 };

// Body masking state kept between the pieces of one direction of one transfer. The body is read
// byte by byte and everything the masking decides on is kept here, so a name, its colon or equals
// sign, its value or a form boundary cut by a piece boundary is masked as in the whole body.
// Start it zeroed ({}).
struct TZeltaConexHTTPMaskState {
  uint8_t Phase;            // where the reader stands: see the .cpp
  uint8_t Escape;           // the previous byte of a quoted text was a backslash
  uint8_t InString;         // inside a string of a masked array or object
  uint8_t NameFlags;        // the last quoted text as a member name: see the .cpp
  uint8_t PartIsSecret;     // the current form part's name is secret; its content is masked
  uint8_t BoundaryMatched;  // bytes of "\r\n--" seen at the end of a masked form part
  uint32_t Nesting;         // open brackets of a masked array or object
  uint64_t NameLength;      // bytes of the current name (quoted, or bare before "=")
  uint8_t NameHead[ZHTTP_MASK_NAME_WINDOW];  // its first bytes, lower case
  uint8_t NameTail[ZHTTP_MASK_NAME_WINDOW];  // its last bytes, lower case, newest last
  uint8_t Recent[8];        // the last bytes outside masked values, lower case, newest last
  uint64_t MaskedLength;    // bytes of the masked value so far, shown when it ends
};

// Body text, JSON or form-encoded ("a=1&b=2") or multipart: the values of members and fields with
// secret names are shown as "***(len=N)", and "content" when it is a string (the authorisation
// token); everything else is kept as it is. Feeding a body in pieces with one state gives, joined,
// what the whole body gives.
std::string TZeltaConexHTTP_MaskBody(const char* text, uint64_t length, TZeltaConexHTTPMaskState* state);
// The end of a body: a value still being masked (the body ended inside it) is shown as
// "***(len=N)"; otherwise "". Call it once after the last piece.
std::string TZeltaConexHTTP_MaskBodyEnd(TZeltaConexHTTPMaskState* state);
