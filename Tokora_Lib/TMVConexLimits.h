// What the provider connection accepts from the provider: the largest answer of each service, the
// largest token, and the bounds of the approval polling's interval and of an access token's
// lifetime. Anything past them is refused with a log line before it is stored or used.
#pragma once

#include <cstdint>

enum : uint64_t {
  // An authorisation token, a device code or an access token: it travels in a header of every
  // later request, and a larger one would only make those fail.
  MV_MAX_TOKEN_BYTES = 64 * 1024,
  // Answers that carry one token (desktop authorisation, device code, approval polling).
  MV_MAX_ANSWER_TOKEN = MV_MAX_TOKEN_BYTES + 16 * 1024,
  // A signature answer: an envelope, then one id and one Base64 signature per hash sent (up to
  // 8192-bit keys).
  MV_MAX_ANSWER_SIGNATURE_BASE = 4 * 1024,
  MV_MAX_ANSWER_SIGNATURE_PER_HASH = 2 * 1024,
  // The user's certificates, PEM text each.
  MV_MAX_ANSWER_CERTIFICATES = 4 * 1024 * 1024,
  // The user's registered devices.
  MV_MAX_ANSWER_DEVICES = 256 * 1024,
  // The description of a newer version.
  MV_MAX_ANSWER_VERSION = 16 * 1024,
};

enum : int32_t {
  // "pollingInterval" in seconds: a value outside 0..MV_MAX_POLLING_INTERVAL (negative, or past
  // what the approval window's three minutes leave room for) gives the default, 0: the next poll
  // half a second after each pending answer.
  MV_DEFAULT_POLLING_INTERVAL = 0,
  MV_MAX_POLLING_INTERVAL = 60,
  // An access token's lifetime when the approval gives none that is a positive number of seconds.
  MV_DEFAULT_TOKEN_LIFETIME = 300,
  // The default of the setting "CNX_TokenMaxLifetime": no stored token outlives a day.
  MV_DEFAULT_TOKEN_MAX_LIFETIME = 86400,
};
