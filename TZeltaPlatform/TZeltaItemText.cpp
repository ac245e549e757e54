// Text forms of the item files.
#include "TZeltaItemText.h"

#include "CZeltaSHA1.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Gives the value of one hex digit in either case, or -1, which FromHex and DecodeField treat as
// malformed.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a DER tag and definite length at data[at]; on success at points at the content.
bool ReadHeader(const uint8_t* data, size_t length, size_t* at, uint8_t* tag, size_t* contentLength) {
  // The tag and the first length byte must both be present; checking at+2 first keeps both reads
  // within length.
  if (*at + 2 > length) return false;
  *tag = data[(*at)++];
  uint8_t first = data[(*at)++];
  // Short form: a byte under 0x80 is the length itself, so 0x25 gives 37. Long form: 0x82 0x01
  // 0x0A names two octets, giving 266.
  if (first < 0x80) {
    *contentLength = first;
  } else {
    size_t octets = first & 0x7F;
    // Indefinite lengths and lengths beyond four octets are no certificate.
    if (octets == 0 || octets > 4 || *at + octets > length) return false;
    size_t value = 0;
    for (size_t i = 0; i < octets; ++i) value = (value << 8) | data[(*at)++];
    *contentLength = value;
  }
  // Here at never exceeds length, because of the earlier checks. So the subtraction cannot wrap,
  // and the content must fit in what remains.
  return *contentLength <= length - *at;
}

}  // namespace

std::string TZeltaItemText::Hex(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // The high nibble comes first, then the low one: byte 0xA5 gives "A5".
    text += kHexDigits[bytes[i] >> 4];
    text += kHexDigits[bytes[i] & 15];
  }
  return text;
}

bool TZeltaItemText::FromHex(const std::string& text, std::string* bytes) {
  // An odd length fails before bytes is touched. A bad digit found later returns false with bytes
  // partly filled.
  if (!bytes || text.size() % 2 != 0) return false;
  bytes->clear();
  bytes->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexValue(text[i]), low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    *bytes += static_cast<char>((high << 4) | low);
  }
  return true;
}

std::string TZeltaItemText::Sha1Hex(const void* data, size_t length) {
  CZeltaSHA1 context;
  uint8_t digest[ZELTA_SHA1_DIGEST_SIZE];
  CZeltaSHA1_Init(&context);
  // The update refuses zero lengths and takes at most 32 bits at a time.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    // Pieces of at most 0x40000000 bytes keep each update within 32 bits. A zero length skips the
    // loop and gives the digest of empty input.
    uint32_t piece = length > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(length);
    CZeltaSHA1_Update(&context, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  CZeltaSHA1_Final(&context, digest);
  return Hex(digest, sizeof(digest));
}

std::string TZeltaItemText::EncodeField(const std::string& text) {
  // "-" stands for empty, so every field has at least one character and SplitFields never sees an
  // empty one. A literal "-" is escaped so the two stay apart.
  if (text.empty()) return "-";
  if (text == "-") return "%2D";
  std::string field;
  for (unsigned char c : text) {
    // Spaces, controls, '%' and bytes above '~' become %XX: "a b%" gives "a%20b%25".
    if (c > ' ' && c <= '~' && c != '%') {
      field += static_cast<char>(c);
    } else {
      field += '%';
      field += kHexDigits[c >> 4];
      field += kHexDigits[c & 15];
    }
  }
  return field;
}

bool TZeltaItemText::DecodeField(const std::string& field, std::string* text) {
  // An empty field fails, since EncodeField never produces one.
  if (!text || field.empty()) return false;
  text->clear();
  if (field == "-") return true;
  for (size_t i = 0; i < field.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c <= ' ' || c > '~') return false;
    if (c != '%') {
      *text += static_cast<char>(c);
      continue;
    }
    // Two characters must follow '%', so i+2 must be inside the field: "%4" fails.
    if (i + 2 >= field.size()) return false;
    int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    *text += static_cast<char>((high << 4) | low);
    i += 2;
  }
  return true;
}

bool TZeltaItemText::SplitFields(const std::string& line, std::vector<std::string>* fields) {
  if (!fields) return false;
  fields->clear();
  size_t start = 0;
  for (;;) {
    size_t space = line.find(' ', start);
    // A leading, trailing or doubled space yields an empty field and fails the whole line: "a  b"
    // fails.
    std::string field = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (field.empty()) return false;
    fields->push_back(field);
    if (space == std::string::npos) return true;
    start = space + 1;
  }
}

bool TZeltaItemText::LooksLikeDERCertificate(const uint8_t* data, size_t length) {
  if (!data) return false;
  size_t at = 0, content = 0;
  uint8_t tag = 0;
  // The outer tag must be 0x30 and its content must end exactly at length, so trailing bytes fail.
  if (!ReadHeader(data, length, &at, &tag, &content) || tag != 0x30 || at + content != length) return false;
  size_t inner = 0;
  // at now points at the first content byte. The first inner element must be a non-empty 0x30 with
  // a length that fits.
  return ReadHeader(data, length, &at, &tag, &inner) && tag == 0x30 && inner > 0;
}
