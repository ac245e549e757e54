// The algorithms the token signs with: IsAlgorithmSupported maps an algorithm to its cipher mode
// (only traced), digest size (selects the local hash of the message algorithms), key padding code
// (TMVProviderKey::SetParam MV_KP_PADDING) and hash kind (the DigestInfo row of the key object).
#pragma once

#include <cstdint>

#include "TMVHashPadding.h"
#include "TZeltaCryptoTypes.h"
#include "TZeltaTokenKitAlgorithm.h"

struct TokenAlgorithmRow {
  TZeltaSecKeyAlgorithm Algorithm;
  TZeltaCryptoCipherMode CipherMode;
  TZeltaCryptoAlgoritmSHA Digest;
  uint32_t Padding;
  THashAlgType HashType;
  // The rows the provider path cannot sign (no DigestInfo row for SHA-224): refused up front, so
  // that nobody is asked to approve a signature that must fail.
  bool Refused;
};

// The table in the order it is tested; the first row the algorithm answers to decides.
uint32_t TokenAlgorithmRowCount();
const TokenAlgorithmRow* TokenAlgorithmRowAt(uint32_t index);

// True for the table's accepted rows; every out argument is optional. The hash kind is written
// also when the algorithm is refused (0 for an algorithm outside the table).
bool IsAlgorithmSupported(const TZeltaTKTokenKeyAlgorithm* algorithm, THashAlgType* hashType,
                          TZeltaCryptoCipherMode* cipherMode, TZeltaCryptoAlgoritmSHA* digest, uint32_t* padding);
