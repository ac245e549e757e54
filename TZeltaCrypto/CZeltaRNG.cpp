// CTR_DRBG: derivation function, update, reseed and generate steps.
#include "CZeltaRNG.h"

#include <cstring>

#include "CZeltaHashUtil.h"

namespace {

// Bounds each reseed checks against LenEntropy; Init accepts lengths from 1.
const uint32_t kMinEntropy = 64, kMaxEntropy = 384;
const uint32_t kMaxStep = 1024;
const uint32_t kReseedAt = 2000001;  // more than 2,000,000 requests since seeding

// Adds 1 to V read as a 128-bit big-endian number: a byte that wraps to 0 carries into the byte
// before it, and all 0xFF wraps to all zero.
void Increment(uint8_t v[16]) {
  for (int i = 15; i >= 0; --i)
    if (++v[i] != 0) break;
}

// Block_Cipher_df for AES-128 with a 32-byte result: BCC under the key 00..0F, twice, then the
// resulting key enciphers X twice.
bool DerivationFunction(const uint8_t* entropy, uint32_t length, uint8_t seed[32]) {
  static const uint8_t dfKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Counter block, L, N, entropy, 0x80, zero fill to whole blocks.
  uint8_t s[16 + 8 + kMaxEntropy + 16];
  uint32_t n = 16;
  memset(s, 0, sizeof(s));
  // L is the entropy length in bytes and N the 32 bytes requested, both big-endian.
  zcrypto::Store32BE(s + n, length);
  zcrypto::Store32BE(s + n + 4, 32);
  n += 8;
  memcpy(s + n, entropy, length);
  n += length;
  s[n++] = 0x80;
  // Rounds up to whole blocks: 64 bytes of entropy give 16 + 8 + 64 + 1 = 89, which becomes 96.
  n = (n + 15) & ~15u;

  CZeltaAES aes;
  bool ok = CZeltaAES_Init(&aes, dfKey, 16, 1) == ZCRYPTO_SUCCESS;
  uint8_t temp[32];
  for (uint32_t i = 0; ok && i < 2; ++i) {
    // Only the first four bytes of the counter block change between passes; the rest stays zero.
    zcrypto::Store32BE(s, i);
    // Each pass is a CBC-MAC from a zero chain over the whole buffer and yields 16 bytes of temp.
    uint8_t chain[16] = {0};
    for (uint32_t off = 0; ok && off < n; off += 16) {
      for (int j = 0; j < 16; ++j) chain[j] ^= s[off + j];
      ok = CZeltaAES_Compute(&aes, chain, chain) == ZCRYPTO_SUCCESS;
    }
    memcpy(temp + 16 * i, chain, 16);
    explicit_bzero(chain, sizeof(chain));
  }
  // The first 16 bytes of temp become the key and the last 16 the block X, which is enciphered,
  // then enciphered again, giving 32 bytes of seed.
  if (ok) ok = CZeltaAES_Init(&aes, temp, 16, 1) == ZCRYPTO_SUCCESS;
  if (ok) ok = CZeltaAES_Compute(&aes, temp + 16, seed) == ZCRYPTO_SUCCESS;
  if (ok) ok = CZeltaAES_Compute(&aes, seed, seed + 16) == ZCRYPTO_SUCCESS;
  explicit_bzero(s, sizeof(s));
  explicit_bzero(temp, sizeof(temp));
  CZeltaAES_Finish(&aes);
  return ok;
}

// The DRBG update with 32 bytes of provided data.
bool CZeltaRNG_update_internal(CZeltaRNG* rng, const uint8_t provided[32]) {
  // Works on a copy of V, so a step that stops early leaves V unchanged.
  uint8_t v[16], temp[32];
  memcpy(v, rng->V, 16);
  bool ok = true;
  for (int i = 0; ok && i < 2; ++i) {
    Increment(v);
    ok = CZeltaAES_Compute(&rng->Key, v, temp + 16 * i) == ZCRYPTO_SUCCESS;
  }
  // The hook sees the old key and V; if it returns false, the update is abandoned before the key
  // changes.
  if (ok && rng->Callback != nullptr) ok = rng->Callback(rng, rng->CallbackArgument, 0);
  if (ok) {
    for (int i = 0; i < 32; ++i) temp[i] ^= provided[i];
    ok = CZeltaAES_Init(&rng->Key, temp, 16, 1) == ZCRYPTO_SUCCESS;
    // The new key is the first half of the mixed block and the new V the second half.
    memcpy(rng->V, temp + 16, 16);
  }
  explicit_bzero(v, sizeof(v));
  explicit_bzero(temp, sizeof(temp));
  return ok;
}

bool CZeltaRNG_reseed(CZeltaRNG* rng) {
  // Reads the caller's entropy buffer again, so each reseed uses whatever the buffer holds at that
  // moment.
  if (rng->Entropy == nullptr || rng->LenEntropy < kMinEntropy || rng->LenEntropy > kMaxEntropy) return false;
  uint8_t seed[32];
  bool ok = DerivationFunction(rng->Entropy, rng->LenEntropy, seed) && CZeltaRNG_update_internal(rng, seed);
  explicit_bzero(seed, sizeof(seed));
  // The counter restarts at 1 only after a complete reseed.
  if (ok) rng->ReseedCounter = 1;
  return ok;
}

// One generate step of at most 1024 bytes.
bool CZeltaRNG_random_with_add(CZeltaRNG* rng, uint8_t* output, uint32_t length) {
  if (length > kMaxStep) return false;
  // Reseeds once the counter reaches kReseedAt; a failed reseed leaves the generator unusable
  // until the next Init.
  if (rng->ReseedCounter >= kReseedAt && !CZeltaRNG_reseed(rng)) {
    rng->Ready = 0;
    return false;
  }
  uint8_t block[16];
  // One counter block per 16 bytes of output; a short last block goes through block, so nothing
  // past length is written. Example: 20 bytes take one full block and 4 bytes of a second one.
  for (uint32_t off = 0; off < length; off += 16) {
    Increment(rng->V);
    const uint32_t n = length - off < 16 ? length - off : 16;
    if (n == 16) {
      if (CZeltaAES_Compute(&rng->Key, rng->V, output + off) != ZCRYPTO_SUCCESS) return false;
    } else {
      if (CZeltaAES_Compute(&rng->Key, rng->V, block) != ZCRYPTO_SUCCESS) return false;
      memcpy(output + off, block, n);
    }
  }
  explicit_bzero(block, sizeof(block));
  static const uint8_t zeros[32] = {0};
  // The update with zeros after the output changes the key and V, so earlier output cannot be
  // recomputed from the new state.
  if (!CZeltaRNG_update_internal(rng, zeros)) return false;
  rng->ReseedCounter++;
  return true;
}

}  // namespace

int CZeltaRNG_Init(CZeltaRNG* rng, const uint8_t* entropy, uint32_t lenEntropy, CZeltaRNG_Callback callback,
                   void* callbackArgument) {
  // A null generator cannot be marked, so 0 is returned and nothing is touched.
  if (rng == nullptr) return 0;
  // Only Ready is cleared; the rest of the old state stays as it was.
  if (entropy == nullptr || lenEntropy < 1 || lenEntropy > kMaxEntropy) {
    rng->Ready = 0;
    return 0;
  }
  // The wipe leaves V all zero, which together with the zero key below is the starting state that
  // the first reseed updates.
  explicit_bzero(rng, sizeof(*rng));
  rng->Entropy = entropy;
  rng->LenEntropy = static_cast<uint16_t>(lenEntropy);
  rng->Callback = callback;
  rng->CallbackArgument = callbackArgument;
  // The hook already sees the stored entropy, callback and argument, and can refuse with flag 1.
  if (callback != nullptr && !callback(rng, callbackArgument, 1)) return 0;
  static const uint8_t zeroKey[16] = {0};
  if (CZeltaAES_Init(&rng->Key, zeroKey, 16, 1) != ZCRYPTO_SUCCESS) return 0;
  // Entropy of 1 to 63 bytes passes the check above but fails the reseed, so Ready becomes 0.
  rng->Ready = CZeltaRNG_reseed(rng) ? 1 : 0;
  return rng->Ready;
}

int CZeltaRNG_Random(CZeltaRNG* rng, uint8_t* output, uint32_t length, uint8_t replaceZeros) {
  // An unready generator always yields 0, and so does a zero length.
  if (rng == nullptr || output == nullptr || length == 0 || rng->Ready != 1) return 0;
  // Longer requests are split: 2500 bytes take steps of 1024, 1024 and 452, and each step counts
  // once toward reseeding.
  for (uint32_t off = 0; off < length; off += kMaxStep) {
    const uint32_t n = length - off < kMaxStep ? length - off : kMaxStep;
    if (!CZeltaRNG_random_with_add(rng, output + off, n)) return 0;
  }
  if (replaceZeros) {
    // Padding bytes of PKCS#1 v1.5 type 2 must not be zero: count down from 250, restarting from
    // the first non-zero byte of the output (or 240 before one was met).
    uint8_t value = 250, first = 0;
    // Example: output 00 00 07 00 becomes 250, 249, 7, 248. Only the values 250 down to 1 are
    // written, and after 1 the count starts again from first, or from 240.
    for (uint32_t i = 0; i < length; ++i) {
      if (output[i] != 0) {
        if (first == 0) first = output[i];
        continue;
      }
      output[i] = value--;
      if (value == 0) value = first != 0 ? first : 240;
    }
  }
  return 1;
}
