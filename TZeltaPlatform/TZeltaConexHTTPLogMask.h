// Masking of secrets in the HTTP texts that the transfer trace writes to the debug log: access
// tokens, authorisation keys and passwords never reach the log in the clear.
#pragma once

#include <cstdint>
#include <string>

// Shown in place of every masked value.
#define ZHTTP_MASK_TEXT "***"

// True when a header, member or field name looks like it carries a secret (token, password,
// secret, authorization; case-insensitive).
bool TZeltaConexHTTP_IsSecretName(const char* name, uint64_t length);

// A URL (or a request line holding one): the values of query parameters that identify the
// computer ("dna") or look secret are shown as "***(len=N)".
std::string TZeltaConexHTTP_MaskUrl(const char* text, uint64_t length);

// Header lines ("Name: value", CRLF or LF separated): the values of headers whose names look
// secret ("Authorization" among them) and of the header named extraName (the caller's extra
// header line, may be null) are masked; query values in the request line as TZeltaConexHTTP_MaskUrl.
std::string TZeltaConexHTTP_MaskHeaders(const char* text, uint64_t length, const char* extraName,
                                        uint64_t extraNameLength);

// Body masking state kept between the pieces of one direction of one transfer. The body is read
// byte by byte and everything the masking decides on is kept here, so a member name, its colon, its
// value or a form boundary cut by a piece boundary is masked as in the whole body. Start it
// zeroed ({}).
struct TZeltaConexHTTPMaskState {
  uint8_t Phase;            // where the reader stands: see the .cpp
  uint8_t Escape;           // the previous byte of a quoted text was a backslash
  uint8_t NameFlags;        // the last quoted text as a member name: see the .cpp
  uint8_t PartIsSecret;     // the current form part's name looks secret; its content is masked
  uint8_t BoundaryMatched;  // bytes of "\r\n--" seen at the end of a masked form part
  uint64_t NameLength;      // bytes of the current quoted text
  uint8_t NameHead[8];      // its first bytes, lower case ("code", "content")
  uint8_t NameTail[8];      // its last bytes, lower case, newest last (a secret word across pieces)
  uint8_t Recent[8];        // the last bytes outside masked values, lower case, newest last
  uint64_t MaskedLength;    // bytes of the masked value so far, shown when it ends
};

// Body text: the values of JSON members and of multipart form fields whose names look secret
// are shown as "***(len=N)"; everything else is kept as it is. Feeding a body in pieces with one
// state gives, joined, what the whole body gives.
std::string TZeltaConexHTTP_MaskBody(const char* text, uint64_t length, TZeltaConexHTTPMaskState* state);
