// Helpers shared by the certificate units (and their tests); they need the OpenSSL headers.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>

#include <cstddef>
#include <cstdint>

class TZeltaMemory;
class TZeltaDateTime;

// The text of the oldest queued OpenSSL error (taken off the queue), written into buffer.
const char* TZeltaCertificate_ErrorText(char* buffer, size_t size);

// A read-only memory BIO over the buffer's bytes; null when it is too large or empty.
BIO* TZeltaCertificate_ReadBIO(const TZeltaMemory* data);

// Appends the bytes written into a memory BIO to out; false when there are none.
bool TZeltaCertificate_TakeBIO(BIO* bio, TZeltaMemory* out);

// A certificate time read as UTC. seconds receives the instant (seconds since 1970, negative
// before); text, when given, receives "dd/mm/yyyy hh:mm:ss" shown with the configured UTC offset;
// date, when given, is set to the instant (as far as its range reaches). False when the time
// cannot be read.
bool asn1time_to_timet(const ASN1_TIME* time, TZeltaMemory* text, TZeltaDateTime* date, int64_t* seconds);
