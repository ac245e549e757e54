// Text forms shared by the item files of the keychain and token layers: hex, SHA-1 prints,
// fields that survive any byte (percent-encoded, "-" for empty), whitespace-split lines, and the
// outer shape of a DER certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TZeltaItemText {
 public:
  // Upper-case hex of the bytes.
  static std::string Hex(const void* data, size_t length);
  // Bytes of an even-length hex text (either case); false on anything else.
  static bool FromHex(const std::string& text, std::string* bytes);
  // Upper-case hex of the SHA-1 digest of the bytes.
  static std::string Sha1Hex(const void* data, size_t length);

  // A field without spaces or line ends: bytes outside '!'..'~' and '%' as %XX, "-" alone for
  // the empty text, a text "-" as %2D.
  static std::string EncodeField(const std::string& text);
  // The reverse; false for a malformed field.
  static bool DecodeField(const std::string& field, std::string* text);

  // The fields of a line, split at single spaces (an empty field makes the line malformed).
  static bool SplitFields(const std::string& line, std::vector<std::string>* fields);

  // An outer DER SEQUENCE spanning exactly the bytes whose content begins with a SEQUENCE (the
  // signed part of a certificate), both with valid definite lengths.
  static bool LooksLikeDERCertificate(const uint8_t* data, size_t length);
};
