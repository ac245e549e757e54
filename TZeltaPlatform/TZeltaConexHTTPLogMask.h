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

// Body masking state kept between the chunks of one direction of one transfer, so a value cut
// by a chunk boundary stays masked in the next chunk.
struct TZeltaConexHTTPMaskState {
  uint8_t Masking;        // inside a masked value
  uint8_t Kind;           // of that value: see the .cpp
  uint8_t Escape;         // the previous byte of a quoted value was a backslash
  uint8_t PartIsSecret;   // the current form part's name looks secret; its content is masked
  uint64_t MaskedLength;  // bytes of the masked value so far, shown when it ends
};

// Body text: the values of JSON members and of multipart form fields whose names look secret
// are shown as "***(len=N)"; everything else is kept as it is.
std::string TZeltaConexHTTP_MaskBody(const char* text, uint64_t length, TZeltaConexHTTPMaskState* state);
