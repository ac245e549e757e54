// Masking of secrets in every HTTP text that reaches the debug log (URLs, header lines, libcurl's
// own text lines, request and reply bodies), at every log level: access, authorisation and device
// tokens and codes, the computer's identity ("dna"), PINs, passwords, cookies, the blocks a
// signature request carries ("hash") and the signatures that come back ("raw_signature") never
// reach the log in the clear. A secret's value is shown as "***(len=N)", whatever it is (text,
// number, array or object).
//
// Which text goes to which function (the transfer's trace hands each kind to its own):
//   a URL, or a text that may hold URLs and no headers   TZeltaConexHTTP_MaskUrl
//   header lines (CURLINFO_HEADER_OUT, _HEADER_IN)       TZeltaConexHTTP_MaskHeaders
//   libcurl's own text lines (CURLINFO_TEXT)             TZeltaConexHTTP_MaskCurlText
//   a body (CURLINFO_DATA_OUT, _DATA_IN), in pieces      TZeltaConexHTTP_MaskBody, then _MaskBodyEnd
#pragma once

#include <cstdint>
#include <string>

// Shown in place of every masked value.
#define ZHTTP_MASK_TEXT "***"

// True when a header, member, field or query parameter name carries a secret: names holding
// "token", "passw", "secret", "authoriz", "cookie", "devicecode"/"device_code",
// "usercode"/"user_code" or "raw_signature"/"rawsignature" anywhere, whatever their length, and
// the names "dna", "pin", "code", "hash" and "auth" (case-insensitive). A form name with brackets
// ("data[pin]", "pin[]", "a[b][hash]", also with the brackets encoded as "%5B" and "%5D") is cut
// into parts at its brackets: it is secret when the whole name holds one of the words or when one
// of its parts is one of the names.
bool TZeltaConexHTTP_IsSecretName(const char* name, uint64_t length);

// Takes a URL (the address a log line names), or any text that may hold URLs but whose header
// values are not to be read (the other functions pass their kept text through it): the
// credentials of every "scheme://user:password@host" in it are masked, wherever it stands in the
// text, and so are the values of parameters with secret names. Parameters follow "?" (a query),
// "#" (a fragment) or ";" (a path parameter) and are separated by "&" or ";"; a masked value runs
// to the next "&", "#", blank or line end, so a ";" or "?" inside it does not end it.
std::string TZeltaConexHTTP_MaskUrl(const char* text, uint64_t length);
// The same for a NUL-terminated URL (null gives "").
std::string TZeltaConexHTTP_MaskUrl(const char* url);

// Header masking state kept between the calls for one direction of one transfer: libcurl hands
// the received header lines over one call each, and a folded line (one starting with a blank)
// belongs to the header of the line before it. Start it zeroed ({}).
struct TZeltaConexHTTPHeaderMaskState {
  uint8_t PreviousMasked;  // the header the last line belongs to is masked
  uint8_t InBlock;         // the last line was no blank line: the next is no request line
};

// Takes header lines, "Name: value", CRLF or LF separated, whole lines: a whole block (what libcurl
// sends) or one line a call (what it receives). The values of headers with
// secret names ("Authorization", "Auth", "Cookie", "Set-Cookie" among them) and of the header
// named extraName (the caller's extra header line, may be null) are masked, with the folded lines
// that continue them; the other lines (the request line "METHOD target HTTP/1.1" first in a
// block, whatever colons it holds; "Location") and the text before the colon of a masked line as
// TZeltaConexHTTP_MaskUrl. state carries the last line's header and block to the next call (null:
// text is a whole block).
std::string TZeltaConexHTTP_MaskHeaders(const char* text, uint64_t length, const char* extraName,
                                        uint64_t extraNameLength, TZeltaConexHTTPHeaderMaskState* state);

// Takes a text line of libcurl's own (CURLINFO_TEXT: one message a call, of one line or several,
// each with its line end). With HTTP/2 and HTTP/3 libcurl writes every request header there, value
// and all, in brackets: "h2h3 [authorization: Bearer ...]" (7.88, which also keeps blanks and tabs
// written before the colon: "h2h3 [authorization : ...]"), "[HTTP/2] [1] [cookie: ...]",
// "[HTTP/3] [0] [name: value]" (later versions), pseudo-headers with their leading colon
// ("[:authority: host]"). In a line with a bracketed header whose name is secret (as
// TZeltaConexHTTP_IsSecretName) or is extraName (the caller's extra header name, may be null),
// everything from that value on is masked to the line's end, but for the bracket that ends the
// line: a value may hold "]" or "] [" itself, so nothing earlier surely ends it. The other text
// (the rest of the line, and lines without such a header) as TZeltaConexHTTP_MaskUrl, but for two
// things of these lines. A URL's credentials run to the line's last "@": libcurl quotes an address
// it refuses whole, blanks, "/", "?", "#" and quotes in its password and all ("Unsupported proxy
// syntax in 'http://user:pass word@host:port': ..."), and cuts a long line before the closing
// quote; a host, path or later text taken for them is masked with them, and parameters after the
// "@" still are. And a masked parameter value also ends at a "]"
// followed by a blank or the end, which is shown ("h2h3 [:path: /list?dna=***(len=N)]").
// The lines that quote a proxy address as it was given, told by their start ("Uses proxy env
// variable NAME == '...'", "Unsupported proxy syntax in '...'" with or without ": REASON",
// "Unsupported proxy scheme for '...'"), are read first, whatever brackets they hold, for libcurl
// also takes an address without a scheme or with a malformed one ("user:pass@host:port",
// "http:/user:pass@host"): everything after the opening quote up to the line's last "@" is masked
// (after "scheme://" when the address starts with a well-formed one, which stays shown); an
// address cut before its closing quote that holds no "@" is masked to the line's end (the line end
// is kept); a closed address without an "@" (a proxy's host, NO_PROXY's list of hosts) is read as
// any other line. Such an address runs to its closing quote over line ends in one call: a line
// that opens one and holds no quote after the opening one goes on over the following lines up to
// one that holds a quote (or the text's end), and is masked with them as one address. Such a
// message fed one line a call is not masked whole; libcurl never hands it over so.
std::string TZeltaConexHTTP_MaskCurlText(const char* text, uint64_t length, const char* extraName,
                                         uint64_t extraNameLength);

enum : uint32_t {
  ZHTTP_MASK_NAME_HEAD = 8,       // first bytes of a name kept ("content")
  ZHTTP_MASK_PART_HEAD = 4,       // first bytes of a name's part kept (the longest secret name)
  ZHTTP_MASK_BOUNDARY_MAX = 70,   // the longest multipart boundary
  ZHTTP_MASK_BOUNDARY_ROOM = 72,  // bytes kept of the body's first line after "--"
};

// A name read byte by byte, whatever its length: only what decides whether it is secret is kept.
struct TZeltaConexHTTPNameScan {
  uint64_t Length;                         // bytes of the name
  uint64_t PartLength;                     // bytes of its current part (after its last bracket)
  uint8_t Head[ZHTTP_MASK_NAME_HEAD];      // the name's first bytes, lower case
  uint8_t PartHead[ZHTTP_MASK_PART_HEAD];  // the current part's first bytes, lower case
  uint8_t Last[2];                         // the name's last two bytes, lower case ("%5" of "%5B")
  uint8_t WordNode;                        // where the name stands among the secret words
  uint8_t Secret;                          // a secret word or a secret part was found
};

// Body masking state kept between the pieces of one direction of one transfer. The body is read
// byte by byte and everything the masking decides on is kept here, so a name, its colon or equals
// sign, its value or a form boundary cut by a piece boundary is masked as in the whole body.
// Start it zeroed ({}).
struct TZeltaConexHTTPMaskState {
  uint8_t Phase;                 // where the reader stands: see the .cpp
  uint8_t Escape;                // the previous byte of a quoted text was a backslash
  uint8_t InString;              // inside a string of a masked array or object
  uint8_t NameFlags;             // the last quoted text as a member name: see the .cpp
  uint8_t PartIsSecret;          // the current form part's name is secret; its content is masked
  uint8_t BoundaryStage;         // reading the body's first line, a multipart boundary?: see the .cpp
  uint8_t BoundaryLength;        // bytes of Boundary
  uint8_t BoundaryMatched;       // bytes of "\r\n--" and the boundary seen at the end of a masked form part
  uint32_t Nesting;              // open brackets of a masked array or object
  TZeltaConexHTTPNameScan Name;  // the current name (quoted, or bare before "=")
  uint8_t Recent[8];             // the last bytes outside masked values, lower case, newest last
  uint8_t Boundary[ZHTTP_MASK_BOUNDARY_ROOM];  // the multipart boundary, from the body's first line
  uint64_t MaskedLength;                       // bytes of the masked value so far, shown when it ends
};

// Takes a request or reply body (CURLINFO_DATA_OUT, CURLINFO_DATA_IN), whole or in pieces. Body
// text, JSON or form-encoded ("a=1&b=2") or multipart: the values of members and fields with
// secret names are shown as "***(len=N)", and "content" when it is a string (the authorisation
// token); everything else is kept as it is. A multipart body is told by its first line, the
// boundary ("--BOUNDARY"); the content of a part with a secret name (name="pin" or name=pin) is
// masked up to the next boundary, or to the body's end when the body did not start with one.
// Feeding a body in pieces with one state gives, joined, what the whole body gives.
std::string TZeltaConexHTTP_MaskBody(const char* text, uint64_t length, TZeltaConexHTTPMaskState* state);
// The end of a body: a value still being masked (the body ended inside it) is shown as
// "***(len=N)"; otherwise "". Call it once after the last piece.
std::string TZeltaConexHTTP_MaskBodyEnd(TZeltaConexHTTPMaskState* state);
