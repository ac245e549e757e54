// Basic types and the framework's numeric result codes (TQVError), shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t TQVError;

// One numbering serves every subsystem; framework routines and program results use it alike.
enum : TQVError {
  QVERR_SUCCESS = 0,
  QVERR_INVALID_ARGUMENT = 2,
  QVERR_CONVERSION = 3,
  QVERR_FAILURE = 4,
  QVERR_NO_RESULT_CODE = 5,        // a started program wrote no "ResultCode"
  QVERR_INVALID_HANDLE = 6,
  QVERR_OUT_OF_RESOURCES = 8,
  QVERR_REFUSED_OR_EXPIRED = 16,   // an approval refused on the phone (one that expired ends with 20)
  QVERR_NO_INPUT = 17,
  QVERR_CLOSED_BY_PROGRAM = 18,
  QVERR_CLOSED_BY_USER = 19,
  QVERR_EXPIRED = 20,              // an approval nobody answered: its code expired or its countdown ended
  QVERR_SERVICE_UNREACHABLE = 21,  // the provider could not be reached while an approval waited
  QVERR_PROVIDER_INSTALL = 28,
  QVERR_PROVIDER_REMOVE = 29,
  QVERR_CERT_REVOKED = 50,
  QVERR_HTTP_NOT_FOUND = 62,
  QVERR_HTTP_FAILURE = 63,
};

// Codes of the image decoders (TZeltaImage) and the glyph cache (TZeltaFont).
enum : TQVError {
  QVERR_IMAGE_FORMAT = 23,        // not a picture the decoder reads
  QVERR_IMAGE_ALLOC = 24,         // no room for the pixels
  QVERR_IMAGE_DECODE = 25,        // the PNG data failed to decode
  QVERR_IMAGE_SIZE = 26,          // BMP sizes that do not agree with the data
  QVERR_IMAGE_COMPRESSION = 27,   // compressed or non-24-bit BMP
  QVERR_LOAD_FAILED = 41,         // no such embedded file, or bytes that could not be copied
  QVERR_FONT_NOT_AVAILABLE = 62,  // no embedded font of that name
};
