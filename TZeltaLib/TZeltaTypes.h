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
  QVERR_REFUSED_OR_EXPIRED = 16,
  QVERR_NO_INPUT = 17,
  QVERR_CLOSED_BY_PROGRAM = 18,
  QVERR_CLOSED_BY_USER = 19,
  QVERR_PROVIDER_INSTALL = 28,
  QVERR_PROVIDER_REMOVE = 29,
  QVERR_CERT_REVOKED = 50,
  QVERR_HTTP_NOT_FOUND = 62,
  QVERR_HTTP_FAILURE = 63,
};
