// Log levels: the top nibble is the kind (0x1 error, 0x2 information, 0x4 warning, 0x8 trace),
// the other 28 bits select channels. Each call site states its level by one of these names.
#pragma once

#include <cstdint>

typedef uint32_t _TLogLevel;

enum : _TLogLevel {
  ZLVL_TRACE = 0x80000001,         // entry and exit of framework and product functions
  ZLVL_TRACE_SMALL = 0x80800000,   // entry and exit of small framework routines
  ZLVL_TRACE_PKCS11 = 0x80000010,  // PKCS#11 entry points, library attach and detach
  ZLVL_TRACE_CRYPTO = 0x80000400,
  ZLVL_TRACE_RP = 0x80002000,      // run-time record routines
  ZLVL_TRACE_THREAD = 0x80008000,
  ZLVL_TRACE_GUI = 0x80040000,
  ZLVL_ERROR = 0x10000008,
  ZLVL_INFO = 0x20000004,
  ZLVL_INFO_HTTP = 0x20000020,
  ZLVL_INFO_GUI = 0x20100000,
  ZLVL_DETAIL = 0x22000000,        // file, buffer, preference-file and date-parsing details
  ZLVL_WARN = 0x40000002,
  ZLVL_SYSLOG_START = 0x24000000,  // start and stop lines: system log only
  ZLVL_SYSLOG = 0x18000000,        // system log only
};
